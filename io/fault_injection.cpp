#include "io/fault_injection.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace fault_injection {
std::atomic<bool> g_armed{false};
}  // namespace fault_injection

namespace {
constexpr int kPoints = 4;

struct Armed {
  unsigned countdown = 0;  // calls left until the one that fails; 0: not armed
  int error = 0;
};

std::mutex& Lock() {
  static std::mutex lock;
  return lock;
}
Armed g_faults[kPoints];

void Rearm() {
  bool any = false;
  for (const Armed& fault : g_faults) any = any || fault.countdown != 0;
  fault_injection::g_armed.store(any, std::memory_order_relaxed);
}

struct Named {
  const char* name;
  int value;
};
const Named kPointNames[] = {{"read", static_cast<int>(FaultPoint::Read)},
                             {"write", static_cast<int>(FaultPoint::Write)},
                             {"flush", static_cast<int>(FaultPoint::Flush)},
                             {"rename", static_cast<int>(FaultPoint::Rename)}};
const Named kErrorNames[] = {{"EIO", EIO},       {"ENOSPC", ENOSPC}, {"EDQUOT", EDQUOT}, {"EFBIG", EFBIG},
                             {"EACCES", EACCES}, {"EPERM", EPERM},   {"EROFS", EROFS},   {"ENOENT", ENOENT},
                             {"EXDEV", EXDEV},   {"EBUSY", EBUSY},   {"ENOMEM", ENOMEM}};

// A positive number below 4096 as text; -1 otherwise.
int NumberOf(const std::string& name) {
  char* end = nullptr;
  const long number = std::strtol(name.c_str(), &end, 10);
  return !name.empty() && *end == '\0' && number > 0 && number < 4096 ? static_cast<int>(number) : -1;
}

// The value of `name` in the table, or a plain number; -1 when it is neither.
template <size_t N>
int ValueOf(const Named (&table)[N], const std::string& name) {
  for (const Named& named : table)
    if (name == named.name) return named.value;
  return NumberOf(name);
}

// QUENBROOK_IO_FAULT=point:nth:error, e.g. write:3:ENOSPC; anything else arms nothing. A
// process running with more rights than its caller (set-user-ID, capabilities) ignores it:
// whoever starts it must not choose where its writes fail.
void ArmFromEnvironment() {
  const char* value = secure_getenv("QUENBROOK_IO_FAULT");
  if (value == nullptr) return;
  const std::string text(value);
  const size_t first = text.find(':');
  const size_t second = first == std::string::npos ? first : text.find(':', first + 1);
  if (second == std::string::npos) return;
  const int point = ValueOf(kPointNames, text.substr(0, first));
  const int nth = NumberOf(text.substr(first + 1, second - first - 1));
  const int error = ValueOf(kErrorNames, text.substr(second + 1));
  if (point < 0 || point >= kPoints || nth <= 0 || error <= 0) return;
  InjectFault(static_cast<FaultPoint>(point), static_cast<unsigned>(nth), error);
}

[[maybe_unused]] const bool g_armedFromEnvironment = (ArmFromEnvironment(), true);
}  // namespace

void InjectFault(FaultPoint point, unsigned nth, int error) {
  std::lock_guard<std::mutex> hold(Lock());
  g_faults[static_cast<int>(point)] = {nth, error};
  Rearm();
}

void ClearFaults() {
  std::lock_guard<std::mutex> hold(Lock());
  for (Armed& fault : g_faults) fault = {};
  Rearm();
}

int fault_injection::Take(FaultPoint point) noexcept {
  std::lock_guard<std::mutex> hold(Lock());
  Armed& fault = g_faults[static_cast<int>(point)];
  if (fault.countdown == 0 || --fault.countdown != 0) return 0;
  const int error = fault.error;
  fault = {};
  Rearm();
  return error;
}
