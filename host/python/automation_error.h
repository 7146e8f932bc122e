// quenbrook.error: a failed call with the status it answered and the texts of the error
// record it left (EXCEPINFO), raised in Python from the C++ exception AutomationError.
#pragma once
#include <oaidl.h>
#include <pybind11/pybind11.h>

#include <string>

#include "host/python/text_conversion.h"

struct AutomationError {
  HRESULT hresult = E_FAIL;
  WideText description, source, helpFile;
  DWORD helpContext = 0;
};

// An error with this module's own description (UTF-8).
[[noreturn]] void ThrowAutomationError(HRESULT hresult, const std::string& description);
// The error an Invoke answered: with DISP_E_EXCEPTION the member's record (whose BSTRs are
// freed here), otherwise `what` says what went wrong.
[[noreturn]] void ThrowInvokeFailure(HRESULT hresult, EXCEPINFO& excep, const std::string& what);

// Makes quenbrook.error in `module` and translates AutomationError into it.
void DefineAutomationError(pybind11::module_& module);
