// The catch-all that every member of the automation objects runs its work under: a
// MemberFailure becomes the class's failure report with its status, any other exception
// (exhausted memory, a range error of the tag library) the report with E_UNEXPECTED.
#pragma once
#include "common/error_report.h"
#include "common/member_failure.h"

template <class Work>
HRESULT GuardedMember(const ErrorReportSettings& settings, Work&& work) noexcept {
  try {
    return work();
  } catch (const MemberFailure& failure) {
    return ReportFailure(settings, failure.Status());
  } catch (...) {
    return ReportFailure(settings);
  }
}
