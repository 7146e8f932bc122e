// Durable writes in place of many files: each through its own journal and flushes
// (WriteJournaled, four flushes a file) against all of them together (WriteJournaledTogether,
// three flushes for the lot), in turns, several rounds; prints the median and the spread.
//   group_commit_bench FOLDER [FILES] [ROUNDS]
// FOLDER must be on the file system measured (and support user extended attributes).
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "io/write_journal.h"

namespace {
constexpr size_t kFileSize = 250 * 1024;
constexpr size_t kTag = 4096;  // the tag a save rewrites in place

struct Files {
  std::vector<std::string> paths;
  std::vector<std::vector<uint8_t>> tags;
  std::vector<int> fds;
  void Open() {
    for (const std::string& path : paths) {
      fds.push_back(open(path.c_str(), O_RDWR | O_CLOEXEC));
      flock(fds.back(), LOCK_EX);
    }
  }
  void Close() {
    for (int fd : fds) close(fd);
    fds.clear();
  }
};

double Milliseconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// Each round's time, from opening and locking the files to the last answer.
template <class Write>
double Round(Files& files, int round, const Write& write) {
  for (auto& tag : files.tags) std::fill(tag.begin(), tag.end(), static_cast<uint8_t>(round));
  const auto start = std::chrono::steady_clock::now();
  files.Open();
  write(files);
  files.Close();
  return Milliseconds(std::chrono::steady_clock::now() - start);
}

void Report(const char* name, std::vector<double> times, size_t count) {
  std::sort(times.begin(), times.end());
  std::printf("  %-34s %8.1f ms (%.1f-%.1f), %.3f ms per file\n", name, times[times.size() / 2], times.front(),
              times.back(), times[times.size() / 2] / static_cast<double>(count));
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: group_commit_bench FOLDER [FILES] [ROUNDS]\n");
    return 2;
  }
  const std::string folder = argv[1];
  const size_t count = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 300;
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 7;
  Files files;
  const std::vector<uint8_t> audio(kFileSize, 0x5a);
  for (size_t i = 0; i < count; ++i) {
    files.paths.push_back(folder + "/file" + std::to_string(i) + ".mp3");
    const int fd = open(files.paths.back().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || write(fd, audio.data(), audio.size()) != static_cast<ssize_t>(audio.size())) return 1;
    fsync(fd);
    close(fd);
    files.tags.emplace_back(kTag);
  }
  std::vector<double> alone, together;
  int failures = 0;
  for (int round = 0; round < rounds; ++round) {
    alone.push_back(Round(files, 2 * round, [&](Files& f) {
      for (size_t i = 0; i < count; ++i)
        failures += WriteJournaled(f.paths[i], f.fds[i], kFileSize, 0, f.tags[i].data(), kTag, kFileSize, {}) != 0;
    }));
    together.push_back(Round(files, 2 * round + 1, [&](Files& f) {
      std::vector<JournaledWrite> writes;
      for (size_t i = 0; i < count; ++i)
        writes.push_back({f.paths[i], f.fds[i], kFileSize, 0, f.tags[i].data(), kTag, kFileSize, {}});
      for (int result : WriteJournaledTogether(writes)) failures += result != 0;
    }));
  }
  std::printf("%zu files of %zu KB, a %zu-byte region each, %d rounds in turns: median (min-max)\n", count,
              kFileSize / 1024, kTag, rounds);
  Report("each file alone (WriteJournaled)", alone, count);
  Report("together (WriteJournaledTogether)", together, count);
  std::sort(alone.begin(), alone.end());
  std::sort(together.begin(), together.end());
  std::printf("  ratio together / alone            %.3f\n", together[together.size() / 2] / alone[alone.size() / 2]);
  for (const std::string& path : files.paths) unlink(path.c_str());
  if (failures) std::fprintf(stderr, "%d writes failed\n", failures);
  return failures ? 1 : 0;
}
