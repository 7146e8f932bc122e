// The one failure the members of the automation objects raise: the status to answer and
// why. The catch-all (common/member_guard.h) answers it with the class's failure report;
// every failure raised today answers E_UNEXPECTED, and the reason is for diagnostics.
#pragma once
#include <ole2.h>

class MemberFailure {
 public:
  explicit MemberFailure(const char* reason, HRESULT status = E_UNEXPECTED) noexcept
      : m_reason(reason), m_status(status) {}
  const char* Reason() const noexcept { return m_reason; }
  HRESULT Status() const noexcept { return m_status; }

 private:
  const char* m_reason;
  HRESULT m_status;
};
