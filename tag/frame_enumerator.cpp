#include "tag/frame_enumerator.h"

HRESULT CreateFrameEnumerator(IVellumTag* tag, ULONG position, IEnumVARIANT** ppEnum) noexcept {
  if (ppEnum == nullptr) return E_POINTER;
  *ppEnum = nullptr;
  CComObject<CEnumFields>* object = nullptr;
  HRESULT hr = CComObject<CEnumFields>::CreateInstance(&object);
  if (FAILED(hr)) return hr;
  object->Attach(tag, position);
  object->AddRef();
  *ppEnum = object;
  return S_OK;
}

void CEnumFields::Attach(IVellumTag* tag, ULONG position) noexcept {
  m_tag = tag;
  m_position = position;
}

// The outputs are written without reading what they held (an enumerator's output is
// uninitialised storage by contract), so nothing is cleared and no clearing can fail.
// The count is read once per call; a frame the tag no longer gives ends the walk.
STDMETHODIMP CEnumFields::Next(ULONG celt, VARIANT* rgVar, ULONG* pCeltFetched) {
  if (pCeltFetched != nullptr) *pCeltFetched = 0;
  if (rgVar == nullptr) return E_POINTER;
  if (pCeltFetched == nullptr && celt != 1) return E_POINTER;
  LONG count = 0;
  HRESULT hr = m_tag->get_Count(&count);
  if (FAILED(hr)) return hr;
  ULONG fetched = 0;
  hr = S_OK;
  while (fetched < celt) {
    if (count < 0 || m_position >= static_cast<ULONG>(count)) break;
    IVellumFrame* frame = nullptr;
    hr = m_tag->get_Item(static_cast<LONG>(m_position), &frame);
    if (FAILED(hr)) break;
    if (frame == nullptr) break;
    VARIANT item{};  // reserved words zero
    V_VT(&item) = VT_DISPATCH;
    V_DISPATCH(&item) = frame;  // the reference get_Item handed out goes to the caller
    rgVar[fetched] = item;
    ++fetched;
    ++m_position;
  }
  if (pCeltFetched != nullptr) *pCeltFetched = fetched;
  if (FAILED(hr)) return hr;
  return fetched == celt ? S_OK : S_FALSE;
}

STDMETHODIMP CEnumFields::Skip(ULONG celt) {
  LONG count = 0;
  HRESULT hr = m_tag->get_Count(&count);
  if (FAILED(hr)) return hr;
  ULONG end = count < 0 ? 0 : static_cast<ULONG>(count);
  if (m_position >= end || celt > end - m_position) {
    if (m_position < end) m_position = end;
    return S_FALSE;
  }
  m_position += celt;
  return S_OK;
}

STDMETHODIMP CEnumFields::Reset() {
  m_position = 0;
  return S_OK;
}

STDMETHODIMP CEnumFields::Clone(IEnumVARIANT** ppEnum) { return CreateFrameEnumerator(m_tag, m_position, ppEnum); }
