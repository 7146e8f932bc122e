// The catch-all that every member of the automation objects runs its work under: any
// exception raised by the work becomes the class's failure report (E_UNEXPECTED).
#pragma once
#include "common/error_report.h"

template <class Work>
HRESULT GuardedMember(const ErrorReportSettings& settings, Work&& work) noexcept {
  try {
    return work();
  } catch (...) {
    return ReportFailure(settings);
  }
}

// Raised by an object whose library object is missing or was deleted.
struct StaleObject {};
