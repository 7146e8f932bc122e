// Invoke by name: a member looked up by GetIDsOfNames and invoked with DispatchArguments,
// and what went wrong when it failed, in one form for both hosts.
#pragma once
#include <qbplatform.h>
#include <oaidl.h>

#include <optional>
#include <string>

#include "host/automation/error_record.h"
#include "host/automation/owned_variant.h"

struct InvokeFailure {
  HRESULT status = S_OK;              // what GetIDsOfNames or Invoke answered
  bool lookup = false;                // the name was not found (or could not be looked up): nothing was invoked
  bool put = false;                   // the call was a put
  size_t count = 0;                   // the arguments passed, without a put's value
  std::optional<ErrorRecord> record;  // the member's, with DISP_E_EXCEPTION
  // The argument at fault, counted from 0 as the caller names them (a put's value after
  // them, at `count`): known for a wrong type, an overflow and a parameter not found.
  std::optional<size_t> argument;
  // The failure's own status: the record's, else what was answered.
  HRESULT Cause() const { return record ? record->Cause() : status; }
};

// The member's DISPID; nullopt with `failure` filled in when the object has none by that
// name (DISP_E_UNKNOWNNAME) or the lookup failed.
std::optional<DISPID> FindMember(IDispatch* object, const OleString& name, InvokeFailure& failure);

// Invokes `id` (DISPATCH_METHOD, DISPATCH_PROPERTYGET, ... in `flags`; a put when the
// arguments are a put's). False with `failure` filled in when it failed. `result` may be
// null (a put's); on success it holds the answer.
bool InvokeMember(IDispatch* object, DISPID id, WORD flags, DispatchArguments& arguments, VARIANT* result,
                  InvokeFailure& failure);
// FindMember, then InvokeMember.
bool InvokeByName(IDispatch* object, const OleString& name, WORD flags, DispatchArguments& arguments, VARIANT* result,
                  InvokeFailure& failure);

// What went wrong, for a message about the member `where` names ("'Genre'"):
// "'Genre': the value assigned has the wrong type", "'Item' failed (0x8000FFFF): source:
// description", "unknown member 'Bogus'".
std::string InvokeFailureText(const InvokeFailure& failure, const std::string& where);
