/*
 * Checks what linking a file does to a tag object: which frames it adds and which kinds of tag it
 * records. Each test writes its files into a temporary directory, links them and reads the frame
 * count and the three kind flags. Frames pile up over several links, while the kinds are those of
 * the last file that could be opened. The last tests follow unusual file names from UTF-16 down to
 * the file system.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "objects/fixtures.h"
#include "objects/object_support.h"
#include "support/temp_dir.h"
#include "support/utf16.h"

using mp3gen::textFrame;

namespace {
struct Kinds {
  bool v1, v2, lyrics;
};
Kinds TagKinds(IVellumTag* tag) {
  // Preset to 1, which is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so the loop below
  // catches a getter that leaves its output unwritten.
  VARIANT_BOOL v1 = 1, v2 = 1, lyrics = 1;
  EXPECT_EQ(tag->get_HasV1Tag(&v1), S_OK);
  EXPECT_EQ(tag->get_HasV2Tag(&v2), S_OK);
  EXPECT_EQ(tag->get_HasLyrics(&lyrics), S_OK);
  for (VARIANT_BOOL b : {v1, v2, lyrics}) EXPECT_TRUE(b == VARIANT_TRUE || b == VARIANT_FALSE);
  return {v1 == VARIANT_TRUE, v2 == VARIANT_TRUE, lyrics == VARIANT_TRUE};
}
}  // namespace

TEST(TagLink, NullNameIsRefusedAndChangesNothing) {
  TempDir dir;
  CComPtr<IVellumTag> tag = LinkedTag(WriteTaggedFile(dir.File("a.mp3"), {textFrame("TIT2", "A")}));
  ASSERT_EQ(FrameCount(tag), 1);
  EXPECT_EQ(tag->Link(nullptr), E_INVALIDARG);
  EXPECT_EQ(FrameCount(tag), 1);
}

TEST(TagLink, FilesThatCannotBeReadLinkNothing) {
  TempDir dir;
  std::string fifo = dir.File("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // A FIFO would block the library forever, a directory reads as a 4 GiB file.
  for (const std::string& path : {dir.File("missing.mp3"), fifo, dir.Path(), std::string("/dev/zero")}) {
    // A new tag for each path, so frames or kinds from one cannot hide behind another.
    CComPtr<IVellumTag> tag = NewTag();
    // An unreadable file is no error to the caller; only the missing frames and kinds tell.
    EXPECT_EQ(LinkTag(tag, path), S_OK) << path;
    EXPECT_EQ(FrameCount(tag), 0) << path;
    Kinds kinds = TagKinds(tag);
    EXPECT_FALSE(kinds.v1 || kinds.v2 || kinds.lyrics) << path;
  }
}

TEST(TagLink, SecondLinkAddsFramesAndReplacesKinds) {
  TempDir dir;
  std::string first = WriteTaggedFile(dir.File("first.mp3"), {textFrame("TIT2", "One"), textFrame("TALB", "Album")});
  mp3gen::Id3v1 record;
  record.artist = "Two";
  // No ID3v2 frames here, only an ID3v1 record, so the two files differ in kind and a replaced
  // flag can be told from an added one.
  std::string second = WriteTaggedFile(dir.File("second.mp3"), {}, {}, mp3gen::id3v1(record));

  CComPtr<IVellumTag> tag = LinkedTag(first);
  EXPECT_EQ(FrameCount(tag), 2);
  Kinds kinds = TagKinds(tag);
  EXPECT_TRUE(kinds.v2);
  EXPECT_FALSE(kinds.v1);

  EXPECT_EQ(LinkTag(tag, second), S_OK);
  // Only growth is checked, not how many frames the ID3v1 record turns into.
  EXPECT_GT(FrameCount(tag), 2);
  kinds = TagKinds(tag);
  EXPECT_TRUE(kinds.v1);
  EXPECT_FALSE(kinds.v2);

  // A file that cannot be opened keeps the kinds recorded before.
  EXPECT_EQ(LinkTag(tag, dir.File("missing.mp3")), S_OK);
  EXPECT_TRUE(TagKinds(tag).v1);
}

TEST(TagLink, Lyrics3V200AloneIsNotReportedAsLyrics) {
  TempDir dir;
  mp3gen::Id3v1 record;
  record.title = "Song";
  mp3gen::Bytes lyrics = mp3gen::Lyrics3().field("LYR", "la la").build();
  CComPtr<IVellumTag> tag = LinkedTag(WriteTaggedFile(dir.File("l.mp3"), {}, lyrics, mp3gen::id3v1(record)));
  Kinds kinds = TagKinds(tag);
  EXPECT_TRUE(kinds.v1);
  EXPECT_FALSE(kinds.lyrics);
}

TEST(TagLink, NamesOutsideTheAnsiCodePageReachTheFileSystem) {
  TempDir dir;
  // Cyrillic is not in Windows-1252, the default thread code page.
  std::string path = WriteTaggedFile(dir.File("\xd0\x9d\xd0\xbe\xd1\x87\xd1\x8c.mp3"), {textFrame("TIT2", "A")});
  CComPtr<IVellumTag> tag = LinkedTag(path);
  EXPECT_EQ(FrameCount(tag), 1);
}

TEST(TagLink, NamesThatAreNotUtf8ReachTheFileSystemEscaped) {
  TempDir dir;
  std::string path = WriteTaggedFile(dir.File("Caf\xE9.mp3"), {textFrame("TIT2", "A")});  // a Latin-1 name
  // The byte 0xE9 is not valid UTF-8 before a full stop, so it travels as a lone low surrogate:
  // 0xDC00 + 0xE9 = 0xDCE9.
  std::u16string wide = Utf16FromUtf8(dir.File("Caf")) + char16_t(0xDCE9) + u".mp3";
  CComPtr<IVellumTag> tag = NewTag();
  ASSERT_EQ(tag->Link(CComBSTR(wide.c_str())), S_OK);
  EXPECT_EQ(FrameCount(tag), 1);
  EXPECT_EQ(tag->put_Title(CComBSTR(OLESTR("B"))), S_OK);  // the save reaches the same file
  // Read through a second object, so the title must come from the file and not from the first
  // tag's memory.
  CComPtr<IVellumTag> again = NewTag();
  ASSERT_EQ(again->Link(CComBSTR(wide.c_str())), S_OK);
  CComBSTR title;
  EXPECT_EQ(again->get_Title(&title), S_OK);
  EXPECT_EQ(std::u16string(title.m_str), u"B");
  std::ifstream file(path, std::ios::binary);
  EXPECT_TRUE(file.good());
  // An unpaired surrogate that escapes no byte names no file.
  CComPtr<IVellumTag> none = NewTag();
  // 0xD800 is a high surrogate followed by a full stop, not by a low surrogate, so it forms no
  // pair.
  std::u16string unpaired = Utf16FromUtf8(dir.File("Caf")) + char16_t(0xD800) + u".mp3";
  ASSERT_EQ(none->Link(CComBSTR(unpaired.c_str())), S_OK);
  EXPECT_EQ(FrameCount(none), 0);
}
