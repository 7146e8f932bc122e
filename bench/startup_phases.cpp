// Where a one-file vellum run spends its time once main has started, phase by phase, as
// vellum does it: the runtime, the ProgID lookup in the registry store, the activation
// (module load, class object, instance), Link and the reads. Each phase is timed over many
// fresh processes (this program runs itself as a child per round).
//   startup_phases FILE [ROUNDS]
#include <atlbase.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Quenbrook_h.h"

namespace {
using Clock = std::chrono::steady_clock;
constexpr int kPhases = 6;
const char* const kNames[kPhases] = {
    "CoInitializeEx", "CLSIDFromProgID (registry store)",          "CoCreateInstance (module, class object, tag)",
    "Link",           "reads (Count, Item, ID, FrameName, Title)", "release, CoUninitialize"};

// One round in this process; writes the phase times in microseconds to `out`.
void Round(const char* file, double* out) {
  Clock::time_point t = Clock::now();
  auto lap = [&](int phase) {
    Clock::time_point now = Clock::now();
    out[phase] = std::chrono::duration<double, std::micro>(now - t).count();
    t = now;
  };
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  lap(0);
  CLSID clsid;
  if (FAILED(CLSIDFromProgID(OLESTR("Quenbrook.VellumTag"), &clsid))) std::exit(3);
  lap(1);
  IVellumTag* tag = nullptr;
  if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IVellumTag, reinterpret_cast<void**>(&tag))))
    std::exit(4);
  lap(2);
  std::u16string name(file, file + std::char_traits<char>::length(file));
  BSTR bstr = SysAllocString(name.c_str());
  tag->Link(bstr);
  SysFreeString(bstr);
  lap(3);
  LONG count = 0;
  tag->get_Count(&count);
  for (LONG i = 0; i < count; ++i) {
    IVellumFrame* frame = nullptr;
    tag->get_Item(i, &frame);
    eID3FrameTypes id;
    BSTR frameName = nullptr;
    frame->get_ID(&id);
    frame->get_FrameName(&frameName);
    SysFreeString(frameName);
    frame->Release();
  }
  BSTR title = nullptr;
  tag->get_Title(&title);
  SysFreeString(title);
  lap(4);
  tag->Release();
  CoFreeUnusedLibraries();
  CoUninitialize();
  lap(5);
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: startup_phases FILE [ROUNDS]\n");
    return 2;
  }
  if (argc == 4) {  // the child
    double times[kPhases];
    Round(argv[1], times);
    if (write(std::atoi(argv[3]), times, sizeof times) != sizeof times) return 5;
    return 0;
  }
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 200;
  std::vector<double> sums(kPhases, 0.0);
  for (int r = 0; r < rounds; ++r) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return 1;
    pid_t child = fork();
    if (child == 0) {
      close(pipe_fds[0]);
      std::string fd = std::to_string(pipe_fds[1]);
      execl("/proc/self/exe", argv[0], argv[1], "1", fd.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(pipe_fds[1]);
    double times[kPhases];
    ssize_t got = read(pipe_fds[0], times, sizeof times);
    close(pipe_fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (got != sizeof times) {
      std::fprintf(stderr, "round %d failed (status %d)\n", r, status);
      return 1;
    }
    for (int p = 0; p < kPhases; ++p) sums[p] += times[p];
  }
  double total = 0;
  for (int p = 0; p < kPhases; ++p) {
    std::printf("%-48s %8.3f ms\n", kNames[p], sums[p] / rounds / 1000.0);
    total += sums[p] / rounds / 1000.0;
  }
  std::printf("%-48s %8.3f ms\n", "total after main", total);
  return 0;
}
