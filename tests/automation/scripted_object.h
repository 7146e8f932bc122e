// An IDispatch for the tests of the hosts' late binding: one member, "Twice" (DISPID 7), whose
// Invoke does what the test scripts, with every call's arguments recorded as passed.
#pragma once
#include <qbplatform.h>
#include <ole2.h>

#include <functional>
#include <vector>

#include "support/stack_dispatch.h"

namespace automation_test {

constexpr DISPID kTwice = 7;

class ScriptedObject : public StackDispatch {
 public:
  using Script = std::function<HRESULT(DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep, UINT* argErr)>;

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

  HRESULT lookupFailure = S_OK;
  Script script;
  WORD lastFlags = 0;
  std::vector<VARIANT> passed;  // rgvarg of the last call, as Invoke saw it (not owned)
  std::vector<DISPID> named;
};

}  // namespace automation_test
