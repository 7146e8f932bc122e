/*
 * Polls flock without blocking, because flock itself has no timeout, and sleeps between the tries.
 */
#include "io/file_lock.h"

#include <sys/file.h>

#include <algorithm>
#include <cerrno>
#include <thread>

int LockWithin(int fd, LockMode mode, std::chrono::milliseconds patience) {
  const int operation = (mode == LockMode::Shared ? LOCK_SH : LOCK_EX) | LOCK_NB;
  const auto deadline = std::chrono::steady_clock::now() + patience;
  // Short pauses first: most holders are done within milliseconds.
  std::chrono::milliseconds pause{1};
  for (;;) {
    if (flock(fd, operation) == 0) return 0;
    if (errno == EINTR) continue;
    if (errno == ENOLCK || errno == EOPNOTSUPP) return 0;
    if (errno != EWOULDBLOCK) return errno;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return EWOULDBLOCK;
    // The last sleep is cut to the time left, so one more try follows it. Even zero patience gets
    // one try.
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
    // Pauses run 1, 2, 4, 8, 16, then 20 ms.
    pause = std::min(pause * 2, std::chrono::milliseconds{20});
  }
}
