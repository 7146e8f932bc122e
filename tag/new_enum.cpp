#include "tag/frame_enumerator.h"
#include "tag/vellum_tag.h"

// No failure report: the only failure is an enumerator that cannot be made.
STDMETHODIMP CVellumTag::get__NewEnum(IUnknown** pRetVal) {
  if (pRetVal == nullptr) return E_POINTER;
  *pRetVal = nullptr;
  IEnumVARIANT* enumerator = nullptr;
  HRESULT hr = CreateFrameEnumerator(this, 0, &enumerator);
  if (FAILED(hr)) return hr;
  *pRetVal = enumerator;
  return S_OK;
}
