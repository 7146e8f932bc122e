#include "tag/vellum_tag.h"

// The tag library still knows the linked file and writes it itself.
HRESULT CVellumTag::WriteLinkedTag() {
  if (!m_linkedFileName.empty()) m_tag->Update(ID3TT_ID3V2);
  return S_OK;
}
