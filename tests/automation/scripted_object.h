// An IDispatch for the tests of the hosts' late binding: one member, "Twice" (DISPID 7), whose
// Invoke does what the test scripts, with every call's arguments recorded as passed.
#pragma once
#include <qbplatform.h>
#include <ole2.h>

#include <functional>
#include <vector>

namespace automation_test {

constexpr DISPID kTwice = 7;

class ScriptedObject : public IDispatch {
 public:
  using Script = std::function<HRESULT(DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep, UINT* argErr)>;

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IDispatch)) return E_NOINTERFACE;
    *ppv = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++references; }
  STDMETHODIMP_(ULONG) Release() override { return --references; }
  STDMETHODIMP GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    if (lookupFailure != S_OK) return lookupFailure;
    if (count != 1 || OleString(names[0]) != OLESTR("Twice")) return DISP_E_UNKNOWNNAME;
    ids[0] = kTwice;
    return S_OK;
  }
  STDMETHODIMP Invoke(DISPID member, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep,
                      UINT* argErr) override {
    lastFlags = flags;
    if (member != kTwice) return DISP_E_MEMBERNOTFOUND;
    passed.assign(params->rgvarg, params->rgvarg + params->cArgs);
    named.assign(params->rgdispidNamedArgs, params->rgdispidNamedArgs + params->cNamedArgs);
    return script ? script(params, result, excep, argErr) : S_OK;
  }

  ULONG references = 1;
  HRESULT lookupFailure = S_OK;
  Script script;
  WORD lastFlags = 0;
  std::vector<VARIANT> passed;  // rgvarg of the last call, as Invoke saw it (not owned)
  std::vector<DISPID> named;
};

}  // namespace automation_test
