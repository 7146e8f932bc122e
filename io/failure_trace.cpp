/*
 * Passes the trace's switch and its failure lines to the platform layer.
 */
#include "io/failure_trace.h"

#include <qbplatform.h>

bool FailureTraceOn() noexcept { return PlatformFailureTraceOn() != FALSE; }

void TraceFailure(const char* where, const char* status, const char* reason) noexcept {
  PlatformTraceFailure(where, status, reason);
}
