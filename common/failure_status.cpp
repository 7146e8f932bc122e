/*
 * Formats failure trace lines and passes them to TraceFailure. A status becomes text held by
 * value, so nothing is allocated for it. TraceMemberFailure is given its reason, while
 * TraceOperationFailure takes it from the exception being handled.
 */
#include "common/failure_status.h"

#include <cstdio>

#include "common/member_failure.h"
#include "io/failure_trace.h"
#include <qbplatform.h>

namespace {
struct NamedStatus {
  HRESULT status;
  const char* name;
};
// The statuses the objects and the module answer.
const NamedStatus kStatusNames[] = {
    {E_UNEXPECTED, "E_UNEXPECTED"},
    {E_INVALIDARG, "E_INVALIDARG"},
    {E_OUTOFMEMORY, "E_OUTOFMEMORY"},
    {E_POINTER, "E_POINTER"},
    {E_FAIL, "E_FAIL"},
    {E_NOTIMPL, "E_NOTIMPL"},
    {TYPE_E_REGISTRYACCESS, "TYPE_E_REGISTRYACCESS"},
    {HRESULT_FROM_WIN32(ERROR_WRITE_FAULT), "ERROR_WRITE_FAULT"},
    {HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER), "ERROR_INSUFFICIENT_BUFFER"},
};
}  // namespace

StatusText StatusTextOf(HRESULT status) noexcept {
  // The longest named text, 0x8007007A ERROR_INSUFFICIENT_BUFFER, needs 37 of the 64 bytes with
  // its terminator.
  StatusText result{};
  const char* name = nullptr;
  for (const NamedStatus& named : kStatusNames)
    if (named.status == status) name = named.name;
  const auto number = static_cast<unsigned>(status);
  if (name != nullptr)
    std::snprintf(result.text, sizeof result.text, "0x%08X %s", number, name);
  else
    std::snprintf(result.text, sizeof result.text, "0x%08X", number);
  return result;
}

void TraceMemberFailure(const char* interfaceName, const char* member, HRESULT status, const char* reason) noexcept {
  if (!FailureTraceOn()) return;
  char where[160];
  std::snprintf(where, sizeof where, "%s::%s", interfaceName, member);
  // The temporary StatusText lives until this full statement ends, so its text is valid throughout
  // the call.
  TraceFailure(where, StatusTextOf(status).text, reason);
}

HRESULT TraceOperationFailure(const char* operation, HRESULT status) noexcept {
  if (FailureTraceOn()) TraceFailure(operation, StatusTextOf(status).text, CurrentExceptionReason());
  return status;
}

const char* CurrentExceptionReason() noexcept {
  try {
    // Rethrows the current exception to sort it by type. With none being handled this terminates
    // the process, so call it only from within a handler.
    throw;
  } catch (const MemberFailure& failure) {
    return failure.Reason();
  } catch (...) {
    return PlatformCurrentExceptionReason();
  }
}
