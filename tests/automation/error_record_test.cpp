// An error record as text, and the statuses the hosts name from one table.
#include "host/automation/error_record.h"

#include <gtest/gtest.h>

#include <cstring>

#include "host/automation/status_names.h"

namespace {
TEST(ErrorRecord, ItsTextIsTheSourceAndTheDescriptionEitherAloneOrNothing) {
  struct Case {
    const OLECHAR* source;
    const OLECHAR* description;
    const char* text;
  } cases[] = {
      {OLESTR("Quenbrook.VellumTag.1"), OLESTR("The value was refused"),
       "Quenbrook.VellumTag.1: The value was refused"},
      {OLESTR("Quenbrook.VellumTag.1"), OLESTR(""), "Quenbrook.VellumTag.1"},
      {OLESTR(""), OLESTR("The value was refused"), "The value was refused"},
      {OLESTR(""), OLESTR(""), ""},
      {OLESTR("S"), OLESTR("caf\u00e9"), "S: caf\xc3\xa9"},
  };
  for (const Case& c : cases) {
    ErrorRecord record;
    record.source = c.source;
    record.description = c.description;
    EXPECT_EQ(ErrorRecordText(record), c.text);
  }
}

TEST(ErrorRecord, TakingARecordLeavesNothingInTheExcepinfoToFree) {
  EXCEPINFO excep{};
  excep.bstrSource = SysAllocString(OLESTR("source"));
  excep.bstrDescription = SysAllocString(OLESTR("description"));
  excep.bstrHelpFile = SysAllocString(OLESTR("help"));
  excep.scode = E_FAIL;
  const ErrorRecord record = TakeErrorRecord(excep);
  EXPECT_EQ(excep.bstrSource, nullptr);
  EXPECT_EQ(excep.bstrDescription, nullptr);
  EXPECT_EQ(excep.bstrHelpFile, nullptr);
  EXPECT_EQ(record.description, OLESTR("description"));
  EXPECT_EQ(record.Cause(), E_FAIL);
}

TEST(StatusNames, AStatusIsNamedAndWordedFromOneTable) {
  struct Case {
    HRESULT status;
    const char* hex;
    const char* name;     // null: none
    const char* message;  // null: none
  } cases[] = {
      {REGDB_E_CLASSNOTREG, "0x80040154", "REGDB_E_CLASSNOTREG", "Class not registered"},
      {DISP_E_EXCEPTION, "0x80020009", "DISP_E_EXCEPTION", "Exception occurred."},
      {CO_E_ERRORINDLL, "0x800401F9", "CO_E_ERRORINDLL", nullptr},
      {HRESULT_FROM_WIN32(ERROR_WRITE_FAULT), "0x8007001D", nullptr,
       "The system cannot write to the specified device."},
      {static_cast<HRESULT>(0x80041234), "0x80041234", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StatusHex(c.status), c.hex);
    const char* name = StatusName(c.status);
    const char* message = StatusMessage(c.status);
    EXPECT_EQ(name ? std::string(name) : "(none)", c.name ? c.name : "(none)") << c.hex;
    EXPECT_EQ(message ? std::string(message) : "(none)", c.message ? c.message : "(none)") << c.hex;
  }
}
}  // namespace
