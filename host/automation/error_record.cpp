#include "host/automation/error_record.h"

#include <winnls.h>

namespace {
OleString Take(BSTR& text) {
  OleString out = text ? OleString(text, SysStringLen(text)) : OleString();
  SysFreeString(text);
  text = nullptr;
  return out;
}

std::string Utf8Of(const OLECHAR* text, size_t length) {
  if (length == 0) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
  if (size <= 0) return {};
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), out.data(), size, nullptr, nullptr);
  return out;
}
}  // namespace

std::string Utf8Of(BSTR text) { return text ? Utf8Of(text, SysStringLen(text)) : std::string(); }
std::string Utf8Of(const OleString& text) { return Utf8Of(text.data(), text.size()); }

ErrorRecord TakeErrorRecord(EXCEPINFO& excep) {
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
