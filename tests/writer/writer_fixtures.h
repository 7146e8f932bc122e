// Files, edits and small mounts for the file writer tests.
#pragma once
#include "support/small_mount.h"
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "io/file_writer.h"
#include "support/file_bytes.h"

using Bytes = std::vector<uint8_t>;

inline void PrintTo(WriteStatus status, std::ostream* os) { *os << WriteStatusName(status); }

// Bytes that differ from their neighbours and from a shifted copy of themselves, so that a
// misplaced or dropped stretch shows.
Bytes Pattern(size_t length, uint8_t seed);
void WriteBytes(const std::string& path, const Bytes& bytes);
std::set<std::string> Entries(const std::string& directory);
// The fingerprint of the file's first `head` bytes as its tag.
ContentFingerprint FingerprintOfHead(const std::string& path, uint64_t head);
testing::AssertionResult SameBytes(const Bytes& actual, const Bytes& expected);

// One call of the writer. For tails, `length` counts the old tail bytes at the end of the
// file that the new tail replaces.
struct Edit {
  enum Kind { Replace, Remove, Tail } kind;
  uint64_t start;
  uint64_t length;
  size_t newLength;
  WriteMode mode = WriteMode::AllowInPlace;

  uint64_t RegionStart(uint64_t fileSize) const { return kind == Tail ? fileSize - length : start; }
  Bytes NewBytes() const { return Pattern(kind == Remove ? 0 : newLength, 0xa5); }
  // What the file should hold after the edit succeeded.
  Bytes AppliedTo(const Bytes& original) const;
  WriteResult PerformOn(const std::string& path, const FileIdentity& identity, uint64_t fileSize) const;
};
