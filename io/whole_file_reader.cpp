#include "io/whole_file_reader.h"

#include "io/positional_io.h"
#include "io/unique_fd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr size_t kChunk = 64 * 1024;
}  // namespace

FileReadOutcome ReadWholeFile(const std::string& path, size_t limit, std::vector<uint8_t>& bytes) {
  bytes.clear();
  // O_NONBLOCK: opening a FIFO without a writer would otherwise wait forever.
  UniqueFd file(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (file.Get() < 0) return FileReadOutcome::Unreadable;
  struct stat info;
  if (fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode)) return FileReadOutcome::Unreadable;
  if (info.st_size < 0 || static_cast<uint64_t>(info.st_size) > limit) return FileReadOutcome::TooLarge;
  bytes.reserve(static_cast<size_t>(info.st_size));
  // The file may change while it is read: read to its end, never past the limit.
  for (;;) {
    size_t used = bytes.size();
    size_t want = kChunk;
    if (used + want > limit + 1) want = limit + 1 - used;
    bytes.resize(used + want);
    const ssize_t got = ReadSome(file.Get(), bytes.data() + used, want, used);
    if (got < 0) {
      bytes.clear();
      return FileReadOutcome::Unreadable;
    }
    bytes.resize(used + static_cast<size_t>(got));
    if (bytes.size() > limit) {
      bytes.clear();
      return FileReadOutcome::TooLarge;
    }
    if (got == 0) return FileReadOutcome::Read;
  }
}
