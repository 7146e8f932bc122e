// The catch-all that every member of the automation objects runs its work under: a
// MemberFailure becomes the class's failure report with its status, any other exception
// (exhausted memory, a range error of the tag library) the report with E_UNEXPECTED. Each
// is traced with the member's name and why (QUENBROOK_TRACE=1, common/failure_status.h).
#pragma once
#include "common/error_report.h"
#include "common/failure_status.h"
#include "common/member_failure.h"

// `member` is the name of the member whose body calls this, as the compiler gives it.
template <class Work>
HRESULT GuardedMember(const ErrorReportSettings& settings, Work&& work,
                      const char* member = __builtin_FUNCTION()) noexcept {
  try {
    return work();
  } catch (const MemberFailure& failure) {
    TraceMemberFailure(settings.interfaceName, member, failure.Status(), failure.Reason());
    return ReportFailure(settings, failure.Status());
  } catch (...) {
    TraceMemberFailure(settings.interfaceName, member, E_UNEXPECTED, CurrentExceptionReason());
    return ReportFailure(settings);
  }
}
