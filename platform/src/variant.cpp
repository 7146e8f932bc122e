// VARIANT lifetime: initialisation, clearing and (indirect) copies.
#include "variant_types.h"
#include "variant_value.h"

#include <cstring>

namespace variant_value {

HRESULT Dereference(const VARIANT& source, VARIANT* view) {
  if (!variant_types::IsValidVariantType(source.vt)) return DISP_E_BADVARTYPE;
  if (!(source.vt & VT_BYREF)) {
    *view = source;
    return S_OK;
  }
  if (!source.byref) return E_INVALIDARG;
  const VARTYPE target = source.vt & ~VT_BYREF;
  std::memset(view, 0, sizeof *view);
  if (target == VT_VARIANT) {
    const VARIANT& inner = *source.pvarVal;
    // A reference to a reference would let the chain go on for ever.
    if (inner.vt == (VT_VARIANT | VT_BYREF)) return E_INVALIDARG;
    if (inner.vt & VT_BYREF) return Dereference(inner, view);
    if (!variant_types::IsValidVariantType(inner.vt)) return DISP_E_BADVARTYPE;
    *view = inner;
    return S_OK;
  }
  if (target & VT_ARRAY) {
    view->parray = *source.pparray;
  } else if (target == VT_DECIMAL) {
    view->decVal = *source.pdecVal;  // overlaps vt, which is set below
  } else {
    std::memcpy(&view->llVal, source.byref, variant_types::ElementSize(target));
  }
  view->vt = target;
  return S_OK;
}

HRESULT CopyValue(const VARIANT& source, VARIANT* copy) {
  *copy = source;
  if (source.vt & VT_BYREF) return S_OK;
  if (source.vt & VT_ARRAY) {
    copy->parray = nullptr;
    const HRESULT hr = SafeArrayCopy(source.parray, &copy->parray);
    if (FAILED(hr)) copy->vt = VT_EMPTY;
    return hr;
  }
  switch (source.vt) {
    case VT_BSTR:
      if (source.bstrVal) {
        copy->bstrVal =
            SysAllocStringByteLen(reinterpret_cast<LPCSTR>(source.bstrVal), SysStringByteLen(source.bstrVal));
        if (!copy->bstrVal) {
          copy->vt = VT_EMPTY;
          return E_OUTOFMEMORY;
        }
      }
      return S_OK;
    case VT_DISPATCH:
    case VT_UNKNOWN:
      if (source.punkVal) source.punkVal->AddRef();
      return S_OK;
    default: return S_OK;
  }
}

}  // namespace variant_value

WINOLEAUTAPI_(void) VariantInit(VARIANTARG* pvarg) {
  if (pvarg) pvarg->vt = VT_EMPTY;
}

WINOLEAUTAPI VariantClear(VARIANTARG* pvarg) {
  if (!pvarg) return E_INVALIDARG;
  if (!variant_types::IsValidVariantType(pvarg->vt)) return DISP_E_BADVARTYPE;
  // What a reference points at belongs to whoever made the reference.
  if (!(pvarg->vt & VT_BYREF)) {
    if (pvarg->vt & VT_ARRAY) {
      if (pvarg->parray) {
        const HRESULT hr = SafeArrayDestroy(pvarg->parray);
        if (FAILED(hr)) return hr;
      }
    } else if (pvarg->vt == VT_BSTR) {
      SysFreeString(pvarg->bstrVal);
    } else if (pvarg->vt == VT_DISPATCH || pvarg->vt == VT_UNKNOWN) {
      if (pvarg->punkVal) pvarg->punkVal->Release();
    }
  }
  pvarg->vt = VT_EMPTY;
  return S_OK;
}

WINOLEAUTAPI VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc) {
  if (!pvargDest || !pvargSrc) return E_INVALIDARG;
  if (!variant_types::IsValidVariantType(pvargSrc->vt)) return DISP_E_BADVARTYPE;
  if (pvargDest == pvargSrc) return S_OK;
  const HRESULT cleared = VariantClear(pvargDest);
  if (FAILED(cleared)) return cleared;
  return variant_value::CopyValue(*pvargSrc, pvargDest);
}

WINOLEAUTAPI VariantCopyInd(VARIANT* pvarDest, const VARIANTARG* pvargSrc) {
  if (!pvarDest || !pvargSrc) return E_INVALIDARG;
  VARIANT view;
  HRESULT hr = variant_value::Dereference(*pvargSrc, &view);
  if (FAILED(hr)) return hr;
  if (pvarDest == pvargSrc && !(pvargSrc->vt & VT_BYREF)) return S_OK;
  // The copy is made before the destination is cleared: the destination may be the
  // source, or what the source refers to.
  VARIANT copy;
  hr = variant_value::CopyValue(view, &copy);
  if (FAILED(hr)) return hr;
  hr = VariantClear(pvarDest);  // a reference in place owns nothing, so this frees nothing then
  if (FAILED(hr)) {
    VariantClear(&copy);
    return hr;
  }
  *pvarDest = copy;
  return S_OK;
}
