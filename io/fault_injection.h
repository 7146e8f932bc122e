// Failures made on purpose at the seam, for tests: the Nth read, write, flush or rename from
// now fails with a chosen error, without the call being made, as the kernel would have
// answered it. In a child process the environment says the same:
// QUENBROOK_IO_FAULT=write:3:ENOSPC (read once, when the process starts; not in a set-user-ID
// or otherwise privileged process). While nothing is armed, each call of the seam costs one
// relaxed atomic load.
#pragma once
#include <atomic>

enum class FaultPoint {
  Read,    // pread
  Write,   // pwrite, copy_file_range
  Flush,   // fsync, fdatasync, syncfs of files (not a directory's flush, whose failure is ignored)
  Rename,  // rename, renameat2
};

// Makes the `nth` call (1 for the next) at `point` fail once with `error` (an errno value).
void InjectFault(FaultPoint point, unsigned nth, int error);
// Disarms every fault not yet met.
void ClearFaults();

namespace fault_injection {
extern std::atomic<bool> g_armed;
int Take(FaultPoint point) noexcept;
}  // namespace fault_injection

// At the seam, before the call: 0, or the error the call fails with instead.
inline int InjectedFault(FaultPoint point) noexcept {
  if (!fault_injection::g_armed.load(std::memory_order_relaxed)) return 0;
  return fault_injection::Take(point);
}
