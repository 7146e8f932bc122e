// What the failure trace (io/failure_trace.h) says of the server's failures: a status as
// "0x8000FFFF E_UNEXPECTED" (the name where the status is one the server answers), and the
// reason of the exception a catch-all is handling.
#pragma once
#include <ole2.h>

struct StatusText {
  char text[64];
};
StatusText StatusTextOf(HRESULT status) noexcept;

// The trace line of a failure of `member` of the interface `interfaceName`.
void TraceMemberFailure(const char* interfaceName, const char* member, HRESULT status, const char* reason) noexcept;

// Called in a catch-all: traces the failure of `operation` with the reason of the exception
// being handled, and answers `status`.
HRESULT TraceOperationFailure(const char* operation, HRESULT status) noexcept;

// The reason of the exception being handled: a MemberFailure's, else the platform's
// (an exception's what(), "unknown exception").
const char* CurrentExceptionReason() noexcept;
