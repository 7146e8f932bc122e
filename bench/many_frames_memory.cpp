// The memory of `vellum show` on a tag of many small frames: 100,000 text frames of 20 bytes
// (a 2 MB ID3v2.3 tag), listed and as JSON, as the peak resident size of the whole vellum
// process against what it may take, twice the tag plus 64 MiB. A file of one small frame
// gives the process's own size for reference. Each run is a process of its own, registered in
// a temporary store. A child keeps the high-water mark of the process it was forked from, so
// the files are made in a child of their own and this process stays small.
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "mp3gen.h"

namespace {
// The peak resident size of `vellum ARGUMENTS` in KiB (its output discarded), or -1.
long PeakKib(const std::vector<std::string>& arguments) {
  std::fflush(stdout);
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    std::vector<char*> argv{const_cast<char*>(QUENBROOK_VELLUM_PATH)};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    if (std::freopen("/dev/null", "w", stdout) == nullptr) _exit(127);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return usage.ru_maxrss;
}

// What follows the tag in the files.
mp3gen::Bytes Audio() { return mp3gen::mpegFrames(4); }
uint64_t TailBytes() { return Audio().size(); }

// Writes a file of `frames` text frames; the size of its tag.
size_t WriteFile(const std::string& path, int frames) {
  mp3gen::Tag tag(3);
  char text[16];
  for (int i = 0; i < frames; ++i) {
    std::snprintf(text, sizeof text, "%09d", i);
    tag.add(mp3gen::textFrame(i % 2 ? "TIT2" : "TALB", text));
  }
  const mp3gen::Bytes built = tag.build();
  if (!mp3gen::writeFile(path, mp3gen::assembleFile({built, Audio(), {}, {}}))) std::abort();
  return built.size();
}
}  // namespace

int main() {
  char pattern[] = "/tmp/quenbrook-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const std::string dir = pattern;
  setenv("QUENBROOK_REGISTRY", (dir + "/registry.db").c_str(), 1);
  if (PeakKib({"register", "--user"}) < 0) {
    std::fprintf(stderr, "many_frames_memory: vellum register failed\n");
    return 1;
  }
  constexpr int kFrames = 100000;
  const std::string many = dir + "/many.mp3", one = dir + "/one.mp3";
  const pid_t writer = fork();
  if (writer == 0) {
    WriteFile(one, 1);
    _exit(WriteFile(many, kFrames) > 0 ? 0 : 1);
  }
  int status = 0;
  if (writer < 0 || waitpid(writer, &status, 0) != writer || status != 0) return 1;
  const double tagMib = static_cast<double>(std::filesystem::file_size(many) - TailBytes()) / (1 << 20);
  const double budgetMib = 2 * tagMib + 64;
  std::printf("vellum show, peak resident size of the process (tag of %d frames, %.2f MiB; budget %.1f MiB)\n", kFrames,
              tagMib, budgetMib);
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
  } cases[] = {
      {"show, one small frame", {"show", one}},
      {"show, 100,000 frames", {"show", many}},
      {"show --json, 100,000 frames", {"show", "--json", many}},
  };
  int result = 0;
  for (const Case& c : cases) {
    const long kib = PeakKib(c.arguments);
    if (kib < 0) {
      std::printf("  %-30s failed\n", c.name);
      result = 1;
      continue;
    }
    const double mib = static_cast<double>(kib) / 1024;
    std::printf("  %-30s %7.1f MiB (%.2fx the budget)\n", c.name, mib, mib / budgetMib);
  }
  std::filesystem::remove_all(dir);
  return result;
}
