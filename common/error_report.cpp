/*
 * Builds a COM error record from a class's settings and passes the status through for the failing
 * member to return. ReportFailure picks 8-bit text or a string table number, and ReportRefusal
 * composes a text; both go through a ReportError overload, which makes the wide description for
 * InstallRecord. A record that cannot be created leaves the status as it was, while failing to
 * prepare 8-bit text turns it into E_OUTOFMEMORY.
 */
#include "common/error_report.h"

#include <climits>
#include <cstring>
#include <memory>
#include <new>

#include "Quenbrook_h.h"
#include "common/module_strings.h"

namespace {
constexpr const char kUnexpected[] = "An unexpected error has occurred";
constexpr UINT kFieldMessage = 512;
constexpr int kMaxMessageLength = 1024;

HRESULT InstallRecord(const CLSID& clsid, LPOLESTR description, const IID& iid, HRESULT status) noexcept {
  ICreateErrorInfo* create = nullptr;
  if (FAILED(CreateErrorInfo(&create)) || create == nullptr) return status;
  create->SetGUID(iid);
  LPOLESTR progId = nullptr;
  // When the lookup fails, the record is still installed, just without a source.
  if (SUCCEEDED(ProgIDFromCLSID(clsid, &progId)) && progId != nullptr) create->SetSource(progId);
  CoTaskMemFree(progId);
  create->SetDescription(description);
  IErrorInfo* info = nullptr;
  if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info))) && info != nullptr) {
    SetErrorInfo(0, info);
    // SetErrorInfo holds its own reference, so both local ones are released here.
    info->Release();
  }
  create->Release();
  return status;
}
}  // namespace

const ErrorReportSettings kTagReport = {&CLSID_VellumTag, &IID_IVellumTag, kUnexpected, 0, "IVellumTag"};
const ErrorReportSettings kFrameReport = {&CLSID_VellumFrame, &IID_IVellumFrame, kUnexpected, 0, "IVellumFrame"};
const ErrorReportSettings kFieldReport = {&CLSID_VellumField, &IID_IVellumField, nullptr, kFieldMessage,
                                          "IVellumField"};

HRESULT ReportError(const CLSID& clsid, const char* description, const IID& iid, HRESULT status) noexcept {
  size_t length = std::strlen(description);
  // The bound keeps `length + 1` within the int that MultiByteToWideChar takes.
  if (length >= static_cast<size_t>(INT_MAX) / 2) return E_OUTOFMEMORY;
  std::unique_ptr<OLECHAR[]> wide(new (std::nothrow) OLECHAR[length + 1]);
  if (!wide) return E_OUTOFMEMORY;
  wide[0] = 0;
  // The length of -1 has the terminator converted too, hence the extra element.
  if (MultiByteToWideChar(CP_THREAD_ACP, 0, description, -1, wide.get(), static_cast<int>(length + 1)) <= 0)
    return E_OUTOFMEMORY;
  return InstallRecord(clsid, wide.get(), iid, status);
}

HRESULT ReportError(const CLSID& clsid, UINT messageId, const IID& iid, HRESULT status) noexcept {
  OLECHAR message[kMaxMessageLength];
  if (LoadModuleString(messageId, message, kMaxMessageLength) <= 0) {
    static const OLECHAR kUnknown[] = OLESTR("Unknown Error");
    std::memcpy(message, kUnknown, sizeof kUnknown);
  }
  return InstallRecord(clsid, message, iid, status);
}

HRESULT ReportFailure(const ErrorReportSettings& settings, HRESULT status) noexcept {
  if (settings.description != nullptr) return ReportError(*settings.clsid, settings.description, *settings.iid, status);
  return ReportError(*settings.clsid, settings.messageId, *settings.iid, status);
}

HRESULT ReportRefusal(const ErrorReportSettings& settings, const char* why) noexcept {
  static constexpr char kRefused[] = "The value was refused: ";
  const size_t length = std::strlen(why);
  // `sizeof kRefused` counts the terminator: a 3-character `why` gets 24 + 3 = 27 bytes, filled by
  // 23 of prefix, then 4 with the final null.
  std::unique_ptr<char[]> text(new (std::nothrow) char[sizeof kRefused + length]);
  if (!text) return E_OUTOFMEMORY;
  std::memcpy(text.get(), kRefused, sizeof kRefused - 1);
  std::memcpy(text.get() + sizeof kRefused - 1, why, length + 1);
  return ReportError(*settings.clsid, text.get(), *settings.iid, E_INVALIDARG);
}
