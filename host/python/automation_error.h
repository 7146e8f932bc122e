// quenbrook.error: a failed call as Python's COM client reports one: args (hresult,
// strerror, excepinfo, argerror), the same four as attributes, excepinfo the six-tuple
// (wcode, source, description, helpfile, helpcontext, scode) of the record the member left,
// and the record's texts as attributes of their own. Raised in Python from the C++
// exception AutomationError.
#pragma once
#include <oaidl.h>
#include <pybind11/pybind11.h>

#include <optional>
#include <string>

#include "host/automation/invoke_member.h"
#include "host/python/text_conversion.h"

struct AutomationError {
  HRESULT answered = E_FAIL;  // what the call answered (DISP_E_EXCEPTION for a member's record)
  HRESULT hresult = E_FAIL;   // the failure itself: the record's status, else what was answered
  bool hasRecord = false;     // the member left an error record (EXCEPINFO)
  WideText description, source, helpFile;
  DWORD helpContext = 0;
  WORD code = 0;                     // the record's 16-bit code (wcode)
  std::optional<unsigned> argument;  // the argument at fault, counted from 0 as passed
  bool absentAttribute = false;      // also an AttributeError: a property that cannot be read
};

// An error with this module's own description (UTF-8).
[[noreturn]] void ThrowAutomationError(HRESULT hresult, const std::string& description);
// The error of a failed Invoke of the member `where` names: the member's record, otherwise
// the failure in words (InvokeFailureText); a record without a description says that
// `where` failed.
[[noreturn]] void ThrowInvokeFailure(const InvokeFailure& failure, const std::string& where);

// Makes quenbrook.error in `module` and translates AutomationError into it.
void DefineAutomationError(pybind11::module_& module);
