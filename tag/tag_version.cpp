// The tag's ID3v2 version (IVellumTag2.TagVersion): the tag file's (id3/tag_file.h), with the
// document's conversions (id3/tag_version.cpp).
#include "common/error_report.h"
#include "tag/vellum_tag.h"

STDMETHODIMP CVellumTag::get_TagVersion(LONG* pVal) {
  return AnswerGet(pVal, 0, [&] { return static_cast<LONG>(m_tagFile.TagVersion()); });
}

// A version refused answers E_INVALIDARG with a record saying why. The put writes nothing:
// the next save does.
STDMETHODIMP CVellumTag::put_TagVersion(LONG newVal) {
  return GuardedMember(kTagReport, [&] { return Settle(m_tagFile.SetTagVersion(static_cast<int>(newVal))); });
}
