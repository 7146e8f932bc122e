#include "io/failure_trace.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

bool FailureTraceOn() noexcept {
  static const bool on = [] {
    const char* value = std::getenv("QUENBROOK_TRACE");
    return value != nullptr && std::strcmp(value, "1") == 0;
  }();
  return on;
}

void TraceFailure(const char* where, const char* status, const char* reason) noexcept {
  if (!FailureTraceOn()) return;
  // One write of the whole line, so lines of concurrent failures do not interleave.
  char line[1024];
  const int length = std::snprintf(line, sizeof line, "quenbrook: %s failed: %s: %s\n", where ? where : "?",
                                   status ? status : "?", reason ? reason : "no reason given");
  if (length <= 0) return;
  size_t size = static_cast<size_t>(length) < sizeof line ? static_cast<size_t>(length) : sizeof line - 1;
  if (size == sizeof line - 1) line[size - 1] = '\n';
  ssize_t ignored = write(STDERR_FILENO, line, size);
  (void)ignored;
}
