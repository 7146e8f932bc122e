// Invoke by name as both hosts do it: the arguments in the caller's order, what a failed
// lookup or Invoke leaves, and the member's error record taken out of EXCEPINFO.
#include "host/automation/invoke_member.h"

#include <gtest/gtest.h>

#include "automation/scripted_object.h"
#include "host/automation/owned_variant.h"

namespace {
using automation_test::kTwice;
using automation_test::ScriptedObject;

void SetNumber(VARIANT& v, LONG number) {
  v.vt = VT_I4;
  v.lVal = number;
}

TEST(InvokeMember, TheArgumentsReachTheMemberLastFirstAndAPutsValueNamedAtZero) {
  ScriptedObject object;
  DispatchArguments arguments(2, true);
  SetNumber(arguments.Argument(0), 10);
  SetNumber(arguments.Argument(1), 20);
  SetNumber(arguments.Assigned(), 30);
  InvokeFailure failure;
  ASSERT_TRUE(InvokeByName(&object, OLESTR("Twice"), DISPATCH_PROPERTYPUT, arguments, nullptr, failure));
  ASSERT_EQ(object.passed.size(), 3u);
  EXPECT_EQ(object.passed[0].lVal, 30);
  EXPECT_EQ(object.passed[1].lVal, 20);
  EXPECT_EQ(object.passed[2].lVal, 10);
  ASSERT_EQ(object.named.size(), 1u);
  EXPECT_EQ(object.named[0], DISPID_PROPERTYPUT);
  EXPECT_EQ(object.lastFlags, DISPATCH_PROPERTYPUT);
}

TEST(InvokeMember, AGetOrCallPassesNoNamedArgumentAndHandsTheResultBack) {
  ScriptedObject object;
  object.script = [](DISPPARAMS* params, VARIANT* result, EXCEPINFO*, UINT*) {
    SetNumber(*result, params->rgvarg[0].lVal * 2);
    return S_OK;
  };
  DispatchArguments arguments(1, false);
  SetNumber(arguments.Argument(0), 21);
  OwnedVariant result;
  InvokeFailure failure;
  ASSERT_TRUE(InvokeByName(&object, OLESTR("Twice"), DISPATCH_METHOD, arguments, &result.v, failure));
  EXPECT_TRUE(object.named.empty());
  EXPECT_EQ(result.v.vt, VT_I4);
  EXPECT_EQ(result.v.lVal, 42);
}

TEST(InvokeMember, ANameTheObjectLacksIsALookupFailureAndNothingIsInvoked) {
  struct Case {
    HRESULT lookup;
    const char* text;
  } cases[] = {
      {S_OK, "unknown member 'Bogus'"},
      {E_OUTOFMEMORY, "'Bogus': the member cannot be looked up (0x8007000E)"},
  };
  for (const Case& c : cases) {
    ScriptedObject object;
    object.lookupFailure = c.lookup;
    DispatchArguments arguments(0, false);
    InvokeFailure failure;
    EXPECT_FALSE(InvokeByName(&object, OLESTR("Bogus"), DISPATCH_METHOD, arguments, nullptr, failure));
    EXPECT_TRUE(failure.lookup);
    EXPECT_EQ(object.lastFlags, 0) << "invoked";
    EXPECT_EQ(InvokeFailureText(failure, "'Bogus'"), c.text);
  }
}

TEST(InvokeMember, TheArgumentAtFaultIsCountedAsTheCallerNamesThem) {
  struct Case {
    size_t count;
    bool put;
    UINT argErr;  // as Invoke reports it: an index of rgvarg
    HRESULT status;
    std::optional<size_t> argument;
    const char* text;
  } cases[] = {
      {3, false, 2, DISP_E_TYPEMISMATCH, 0, "'Twice': argument 1 has the wrong type"},
      {3, false, 0, DISP_E_OVERFLOW, 2, "'Twice': argument 3 is out of range"},
      {1, true, 0, DISP_E_TYPEMISMATCH, 1, "'Twice': the value assigned has the wrong type"},
      {1, true, 1, DISP_E_TYPEMISMATCH, 0, "'Twice': argument 1 has the wrong type"},
      {1, false, 5, DISP_E_TYPEMISMATCH, std::nullopt, "'Twice': an argument has the wrong type"},
      {2, false, 0, DISP_E_BADPARAMCOUNT, std::nullopt, "'Twice': wrong number of arguments"},
      {0, true, 0, DISP_E_MEMBERNOTFOUND, std::nullopt, "'Twice' cannot be assigned"},
      {0, false, 0, DISP_E_MEMBERNOTFOUND, std::nullopt, "'Twice' cannot be read or called"},
      {1, false, 0, DISP_E_PARAMNOTOPTIONAL, std::nullopt, "'Twice': a required argument is missing"},
      {1, false, 0, DISP_E_NONAMEDARGS, std::nullopt, "'Twice': named arguments are not taken"},
      {0, false, 0, E_FAIL, std::nullopt, "'Twice' failed (0x80004005)"},
  };
  for (const Case& c : cases) {
    ScriptedObject object;
    object.script = [&](DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT* argErr) {
      *argErr = c.argErr;
      return c.status;
    };
    DispatchArguments arguments(c.count, c.put);
    InvokeFailure failure;
    EXPECT_FALSE(
        InvokeMember(&object, kTwice, c.put ? DISPATCH_PROPERTYPUT : DISPATCH_METHOD, arguments, nullptr, failure));
    EXPECT_EQ(failure.status, c.status);
    EXPECT_EQ(failure.Cause(), c.status);
    EXPECT_EQ(failure.argument, c.argument) << c.text;
    EXPECT_EQ(InvokeFailureText(failure, "'Twice'"), c.text);
  }
}

TEST(InvokeMember, AMembersRecordIsTakenFilledInAndFreed) {
  ScriptedObject object;
  object.script = [](DISPPARAMS*, VARIANT*, EXCEPINFO* excep, UINT*) {
    excep->bstrSource = SysAllocString(OLESTR("Scripted.Object"));
    excep->bstrHelpFile = SysAllocString(OLESTR("help.chm"));
    excep->dwHelpContext = 12;
    // The description and status come from the deferred fill-in.
    excep->pfnDeferredFillIn = [](EXCEPINFO* filled) -> HRESULT {
      filled->bstrDescription = SysAllocString(OLESTR("The value was refused"));
      filled->scode = E_INVALIDARG;
      return S_OK;
    };
    return DISP_E_EXCEPTION;
  };
  DispatchArguments arguments(0, false);
  InvokeFailure failure;
  ASSERT_FALSE(InvokeMember(&object, kTwice, DISPATCH_METHOD, arguments, nullptr, failure));
  ASSERT_TRUE(failure.record);
  EXPECT_EQ(failure.status, DISP_E_EXCEPTION);
  EXPECT_EQ(failure.Cause(), E_INVALIDARG);
  EXPECT_EQ(failure.record->source, OLESTR("Scripted.Object"));
  EXPECT_EQ(failure.record->description, OLESTR("The value was refused"));
  EXPECT_EQ(failure.record->helpFile, OLESTR("help.chm"));
  EXPECT_EQ(failure.record->helpContext, 12u);
  EXPECT_EQ(InvokeFailureText(failure, "'Twice'"),
            "'Twice' failed (0x80070057): Scripted.Object: The value was refused");
}

TEST(InvokeMember, ARecordMadeFromACodeFailsWithDispatchException) {
  ScriptedObject object;
  object.script = [](DISPPARAMS*, VARIANT*, EXCEPINFO* excep, UINT*) {
    excep->wCode = 1001;
    return DISP_E_EXCEPTION;
  };
  DispatchArguments arguments(0, false);
  InvokeFailure failure;
  ASSERT_FALSE(InvokeMember(&object, kTwice, DISPATCH_METHOD, arguments, nullptr, failure));
  ASSERT_TRUE(failure.record);
  EXPECT_EQ(failure.record->code, 1001);
  EXPECT_EQ(failure.Cause(), DISP_E_EXCEPTION);
  EXPECT_EQ(InvokeFailureText(failure, "'Twice'"), "'Twice' failed (0x80020009)");
}
}  // namespace
