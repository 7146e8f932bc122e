// The failure trace of qbplatform.h. Plain C library and POSIX calls only, so the Wine build
// compiles this same file for the server's use (scripts/build_wine.sh).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <qbplatform.h>

// The definitions take their visibility and linkage from the declarations in qbplatform.h.

BOOL WINAPI PlatformFailureTraceOn(void) {
  static const bool on = [] {
    const char* value = std::getenv("QUENBROOK_TRACE");
    return value != nullptr && std::strcmp(value, "1") == 0;
  }();
  return on ? TRUE : FALSE;
}

void WINAPI PlatformTraceFailure(LPCSTR lpWhere, LPCSTR lpAnswer, LPCSTR lpReason) {
  if (!PlatformFailureTraceOn()) return;
  // One write of the whole line, so lines of concurrent failures do not interleave.
  char line[1024];
  const int length = std::snprintf(line, sizeof line, "quenbrook: %s failed: %s: %s\n", lpWhere ? lpWhere : "?",
                                   lpAnswer ? lpAnswer : "?", lpReason ? lpReason : "no reason given");
  if (length <= 0) return;
  size_t size = static_cast<size_t>(length) < sizeof line ? static_cast<size_t>(length) : sizeof line - 1;
  if (size == sizeof line - 1) line[size - 1] = '\n';
  ssize_t ignored = write(STDERR_FILENO, line, size);
  (void)ignored;
}
