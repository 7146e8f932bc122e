/*
 * Makes files with predictable bytes and turns an Edit into both the contents it should give and a
 * real call of the writer. AppliedTo works in memory and PerformOn on disk, and both take their
 * new bytes from NewBytes, so a test can compare the two results with SameBytes. For a tail, both
 * count the region back from the end of the file, so the size given to PerformOn must be the
 * file's real size.
 */
#include "writer/writer_fixtures.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

Bytes Pattern(size_t length, uint8_t seed) {
  Bytes bytes(length);
  // i * 31 alone repeats every 256 bytes; i / 251 breaks that. With seed 3, byte 0 is 3 and byte
  // 256 is 4.
  for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>(i * 31 + i / 251 + seed);
  return bytes;
}

void WriteBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::set<std::string> Entries(const std::string& directory) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) names.insert(entry.path().filename());
  return names;
}

testing::AssertionResult SameBytes(const Bytes& actual, const Bytes& expected) {
  size_t i = 0;
  while (i < actual.size() && i < expected.size() && actual[i] == expected[i]) ++i;
  // Equal only if both ran out together; if one is a prefix of the other, i is the shorter length.
  if (i == actual.size() && i == expected.size()) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "the file holds " << actual.size() << " bytes, " << expected.size()
                                     << " expected; the first difference is at " << i;
}

Bytes Edit::AppliedTo(const Bytes& original) const {
  const uint64_t start = RegionStart(original.size());
  const Bytes inserted = NewBytes();
  // The region must lie inside original, or the iterators run past its end.
  Bytes result(original.begin(), original.begin() + static_cast<std::ptrdiff_t>(start));
  result.insert(result.end(), inserted.begin(), inserted.end());
  result.insert(result.end(), original.begin() + static_cast<std::ptrdiff_t>(start + length), original.end());
  return result;
}

WriteResult Edit::PerformOn(const std::string& path, const FileIdentity& identity, uint64_t fileSize) const {
  const Bytes bytes = NewBytes();
  switch (kind) {
    case Replace: return ReplaceRegion(path, identity, start, length, bytes.data(), bytes.size(), mode);
    case Remove: return RemoveRegion(path, identity, start, length);
    case Tail: return WriteTail(path, identity, fileSize - length, bytes.data(), bytes.size());
  }
  // Reached only if kind holds none of the three enumerators.
  return {WriteStatus::IoError, 0};
}

// The fingerprint of the file's first `head` bytes as its tag.
ContentFingerprint FingerprintOfHead(const std::string& path, uint64_t head) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  const uint64_t size = ReadBytes(path).size();
  const ContentFingerprint fingerprint = FingerprintOf(fd, size, head, size).value();
  close(fd);
  return fingerprint;
}
