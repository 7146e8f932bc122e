/*
 * Moves the strings of an EXCEPINFO into an ErrorRecord that owns its text, and words such a
 * record as UTF-8.
 */
#include "host/automation/error_record.h"

#include "host/automation/automation_text.h"

namespace {
OleString Take(BSTR& text) {
  OleString out = text ? OleString(text, SysStringLen(text)) : OleString();
  SysFreeString(text);
  text = nullptr;
  return out;
}
}  // namespace

ErrorRecord TakeErrorRecord(EXCEPINFO& excep) {
  // This has to run before the strings are read, since a member may leave them for it to supply.
  // Clearing the pointer keeps it from running twice.
  if (excep.pfnDeferredFillIn) {
    excep.pfnDeferredFillIn(&excep);
    excep.pfnDeferredFillIn = nullptr;
  }
  ErrorRecord record;
  record.code = excep.wCode;
  record.status = excep.scode;
  record.source = Take(excep.bstrSource);
  record.description = Take(excep.bstrDescription);
  record.helpFile = Take(excep.bstrHelpFile);
  record.helpContext = excep.dwHelpContext;
  return record;
}

std::string ErrorRecordText(const ErrorRecord& record) {
  const std::string source = Utf8Of(record.source), description = Utf8Of(record.description);
  if (source.empty() || description.empty()) return source + description;
  return source + ": " + description;
}
