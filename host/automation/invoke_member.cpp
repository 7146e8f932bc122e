/*
 * Looks up a member by name, invokes it, and turns a failure into an InvokeFailure that
 * InvokeFailureText can word. InvokeByName chains the two steps and stops when the lookup fails.
 * The failure is written only when a step fails, so callers should read it only then.
 */
#include "host/automation/invoke_member.h"

#include "host/automation/status_names.h"

std::optional<DISPID> FindMember(IDispatch* object, const OleString& name, InvokeFailure& failure) {
  // GetIDsOfNames takes pointers to writable text, which a const name cannot give.
  OleString copy = name;
  LPOLESTR names[] = {copy.data()};
  DISPID id = DISPID_UNKNOWN;
  const HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
  if (SUCCEEDED(hr)) return id;
  failure = InvokeFailure{};
  failure.status = hr;
  failure.lookup = true;
  return std::nullopt;
}

bool InvokeMember(IDispatch* object, DISPID id, WORD flags, DispatchArguments& arguments, VARIANT* result,
                  InvokeFailure& failure) {
  DISPPARAMS params = arguments.Parameters();
  EXCEPINFO excep{};
  // Starts above any real index, so if the member names no argument the range check below leaves
  // failure.argument empty.
  UINT argErr = UINT(-1);
  const HRESULT hr = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, &excep, &argErr);
  if (SUCCEEDED(hr)) return true;
  failure = InvokeFailure{};
  failure.status = hr;
  failure.put = arguments.IsPut();
  // For a put with two indices Size() is 3 and count is 2. An argErr of 0 is then the value and
  // becomes 2, while an argErr of 2 is the first index and becomes 3 - 1 - 2 = 0.
  failure.count = arguments.Size() - (failure.put ? 1 : 0);
  // Taking the record nulls the strings in excep, so the frees that follow do nothing in this
  // case.
  if (hr == DISP_E_EXCEPTION) failure.record = TakeErrorRecord(excep);
  // Anything else a member should not have left; freed all the same.
  SysFreeString(excep.bstrSource);
  SysFreeString(excep.bstrDescription);
  SysFreeString(excep.bstrHelpFile);
  // argErr indexes DISPPARAMS, which holds the arguments last first and a put's value at 0.
  if ((hr == DISP_E_TYPEMISMATCH || hr == DISP_E_OVERFLOW || hr == DISP_E_PARAMNOTFOUND) && argErr < arguments.Size())
    failure.argument = failure.put && argErr == 0 ? failure.count : arguments.Size() - 1 - argErr;
  return false;
}

bool InvokeByName(IDispatch* object, const OleString& name, WORD flags, DispatchArguments& arguments, VARIANT* result,
                  InvokeFailure& failure) {
  std::optional<DISPID> id = FindMember(object, name, failure);
  return id && InvokeMember(object, *id, flags, arguments, result, failure);
}

std::string InvokeFailureText(const InvokeFailure& failure, const std::string& where) {
  if (failure.lookup) {
    if (failure.status == DISP_E_UNKNOWNNAME) return "unknown member " + where;
    return where + ": the member cannot be looked up (" + StatusHex(failure.status) + ")";
  }
  if (failure.record) {
    const std::string recorded = ErrorRecordText(*failure.record);
    return where + " failed (" + StatusHex(failure.Cause()) + ")" + (recorded.empty() ? "" : ": " + recorded);
  }
  // Words the stored index for people, counting from 1: index 0 is "argument 1". In a put, the
  // index equal to count is the assigned value, which has no number.
  auto position = [&] {
    if (!failure.argument) return std::string("an argument");
    if (failure.put && *failure.argument == failure.count) return std::string("the value assigned");
    return "argument " + std::to_string(*failure.argument + 1);
  };
  switch (failure.status) {
    case DISP_E_MEMBERNOTFOUND: return where + (failure.put ? " cannot be assigned" : " cannot be read or called");
    case DISP_E_BADPARAMCOUNT: return where + ": wrong number of arguments";
    case DISP_E_PARAMNOTOPTIONAL:
    case DISP_E_PARAMNOTFOUND: return where + ": a required argument is missing";
    case DISP_E_TYPEMISMATCH: return where + ": " + position() + " has the wrong type";
    case DISP_E_OVERFLOW: return where + ": " + position() + " is out of range";
    case DISP_E_NONAMEDARGS: return where + ": named arguments are not taken";
    default: return where + " failed (" + StatusHex(failure.status) + ")";
  }
}
