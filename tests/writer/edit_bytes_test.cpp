// The three ways of writing on a file of ten bytes, byte for byte: the edit asked, what the
// file holds afterwards, and which way went (in place keeps the inode, a new file beside the
// target gets a new one). An edit that reaches outside the file changes nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>

#include "support/temp_dir.h"
#include "writer/writer_fixtures.h"

namespace {

// Builds edits as closures that still lack a path and an identity, then runs them against a
// ten-byte file and compares status, content, inode and directory listing with the table row. The
// delay is needed because the identity handed to the writer can be taken only once the loop has
// created the file. The digits equal their own offsets, so results can be read off: Replace(2, 3,
// "abc") drops 2, 3 and 4 and gives 01abc56789.
const Bytes kOriginal = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

using EditCall = std::function<WriteResult(const std::string& path, const ExpectedFile& expected)>;

EditCall Replace(uint64_t start, uint64_t length, const std::string& bytes, WriteMode mode = WriteMode::AllowInPlace) {
  // Captured by value: the std::string argument is a temporary that is gone by the time the loop
  // calls the closure.
  return [=](const std::string& path, const ExpectedFile& expected) {
    const Bytes data = Text(bytes);
    return ReplaceRegion(path, expected, start, length, data.data(), data.size(), mode);
  };
}
EditCall Remove(uint64_t start, uint64_t length) {
  return [=](const std::string& path, const ExpectedFile& expected) {
    return RemoveRegion(path, expected, start, length);
  };
}
// keepLength counts the leading bytes that stay, not the bytes of the tail: Tail(7, "TAGS") keeps
// 0123456 and ends with 11 bytes.
EditCall Tail(uint64_t keepLength, const std::string& bytes) {
  return [=](const std::string& path, const ExpectedFile& expected) {
    const Bytes data = Text(bytes);
    return WriteTail(path, expected, keepLength, data.data(), data.size());
  };
}

enum class Way { InPlace, NewFile, Refused };

TEST(EditBytes, EachWayOfWritingHoldsExactlyTheEdit) {
  struct Case {
    const char* what;
    EditCall edit;
    std::string expected;
    Way way;
  } cases[] = {
      {"same length, in place", Replace(2, 3, "abc"), "01abc56789", Way::InPlace},
      {"same length, a new file asked", Replace(2, 3, "abc", WriteMode::NewFileOnly), "01abc56789", Way::NewFile},
      {"an empty edit in place", Replace(4, 0, ""), "0123456789", Way::InPlace},
      {"longer: a new file", Replace(2, 1, "abcd"), "01abcd3456789", Way::NewFile},
      {"shorter: a new file", Replace(2, 5, "x"), "01x789", Way::NewFile},
      {"inserted at the start", Replace(0, 0, "ID3"), "ID30123456789", Way::NewFile},
      {"appended at the end", Replace(10, 0, "TAG"), "0123456789TAG", Way::NewFile},
      {"the whole file replaced", Replace(0, 10, "new"), "new", Way::NewFile},
      {"removed from the start", Remove(0, 3), "3456789", Way::NewFile},
      {"removed entirely", Remove(0, 10), "", Way::NewFile},
      {"a tail appended", Tail(10, "TAG"), "0123456789TAG", Way::InPlace},
      {"a tail replaced by a longer one", Tail(7, "TAGS"), "0123456TAGS", Way::InPlace},
      {"a tail cut off", Tail(6, ""), "012345", Way::InPlace},
      {"a region past the end", Replace(8, 3, "abc"), "0123456789", Way::Refused},
      {"a region that starts past the end", Replace(11, 0, "a"), "0123456789", Way::Refused},
      {"a removal past the end", Remove(5, 6), "0123456789", Way::Refused},
      {"a tail kept past the end", Tail(11, "T"), "0123456789", Way::Refused},
  };
  for (const Case& c : cases) {
    // A directory per row, so nothing an earlier edit left can show up in the listing below.
    TempDir dir;
    const std::string path = dir.File("song.mp3");
    WriteBytes(path, kOriginal);
    struct stat before {};
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    const auto identity = IdentifyFile(path);
    // Stops here on failure, because the next line dereferences the identity.
    ASSERT_TRUE(identity);
    const WriteResult result = c.edit(path, ExpectedFile(*identity));
    EXPECT_EQ(result.status, c.way == Way::Refused ? WriteStatus::IoError : WriteStatus::Ok) << c.what;
    EXPECT_EQ(ReadBytes(path), Text(c.expected)) << c.what;
    struct stat after {};
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    // One comparison serves the three ways: a refused edit leaves the inode alone just as an
    // in-place one does, so only NewFile expects a different number.
    EXPECT_EQ(after.st_ino == before.st_ino, c.way != Way::NewFile) << c.what;
    // Comparing the whole listing finds a leftover under whatever name the writer gave it.
    EXPECT_EQ(Entries(dir.Path()), std::set<std::string>{"song.mp3"}) << c.what << ": something was left beside it";
  }
}

}  // namespace
