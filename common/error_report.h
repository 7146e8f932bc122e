// The failure report to automation callers: an error record for the calling thread.
#pragma once
#include <ole2.h>

// What a class's reports say: its class ID (the record's source), the interface whose
// member failed, and the description as 8-bit text or as a message number of the
// module's string table (text null), and the interface's name for the failure trace.
struct ErrorReportSettings {
  const CLSID* clsid;
  const IID* iid;
  const char* description;
  UINT messageId;
  const char* interfaceName;
};

extern const ErrorReportSettings kTagReport;
extern const ErrorReportSettings kFrameReport;
extern const ErrorReportSettings kFieldReport;

// Installs an error record for the calling thread and returns the status to answer:
// `status`, or E_OUTOFMEMORY when the description cannot be converted.
HRESULT ReportError(const CLSID& clsid, const char* description, const IID& iid, HRESULT status) noexcept;
HRESULT ReportError(const CLSID& clsid, UINT messageId, const IID& iid, HRESULT status) noexcept;

// The class's failure report with `status`.
HRESULT ReportFailure(const ErrorReportSettings& settings, HRESULT status = E_UNEXPECTED) noexcept;

// A value the member does not take: E_INVALIDARG with a record of the class saying why
// ("The value was refused: " and `why`, static text such as "a rating outside 0 to 255").
HRESULT ReportRefusal(const ErrorReportSettings& settings, const char* why) noexcept;
