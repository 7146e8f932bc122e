// Small COM objects for the VARIANT tests: an IUnknown that counts its references and an
// IDispatch whose default property returns a fixed value.
#pragma once
#include <ole2.h>

#include "support/stack_dispatch.h"

namespace variant_test {

// Lives on the test's stack; counts references instead of deleting itself.
class CountingUnknown : public IUnknown {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualIID(riid, IID_IUnknown)) return E_NOINTERFACE;
    *ppv = this;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++references; }
  STDMETHODIMP_(ULONG) Release() override { return --references; }

  ULONG references = 1;
};

// An object whose DISPID_VALUE property get answers `value` (or `failure` when set).
class ValueObject : public StackDispatch {
 public:
  ValueObject() { VariantInit(&value); }
  ~ValueObject() { VariantClear(&value); }

  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID member, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                      UINT*) override {
    ++invocations;
    if (failure != S_OK) return failure;
    if (member != DISPID_VALUE || !(flags & DISPATCH_PROPERTYGET) || !params || params->cArgs != 0 || !result)
      return DISP_E_MEMBERNOTFOUND;
    return VariantCopy(result, &value);
  }

  int invocations = 0;
  HRESULT failure = S_OK;
  VARIANT value;
};

}  // namespace variant_test
