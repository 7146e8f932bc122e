#include "tag/vellum_tag.h"

// Members whose behaviour lands with the searches and enumeration work; until then they
// answer E_NOTIMPL and set their results to the empty value.

STDMETHODIMP CVellumTag::get__NewEnum(IUnknown** pRetVal) {
  if (pRetVal != nullptr) *pRetVal = nullptr;
  return E_NOTIMPL;
}

