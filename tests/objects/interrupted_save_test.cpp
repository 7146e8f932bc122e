// What a tag linked to a file with an interrupted save reads: the file rolled back, the edit
// another program made since, or, for a reader that may not roll the save back, nothing, with
// the reason in the thread's error record (Link itself answers S_OK, as documented).
#include <gtest/gtest.h>

#include "objects/fixtures.h"
#include "objects/mutagen_view.h"
#include "objects/object_support.h"
#include "support/file_bytes.h"
#include "support/killed_save.h"
#include "support/small_mount.h"
#include "support/temp_dir.h"
#include "support/utf16.h"

using mp3gen::textFrame;

namespace {
// The bytes of a save that would have replaced the first page of the file (or all of a
// smaller file), its tag's frames garbled.
std::vector<uint8_t> FirstPageOf(const std::string& path) {
  std::vector<uint8_t> bytes = ReadBytes(path);
  bytes.resize(std::min<size_t>(bytes.size(), 4096));
  for (size_t i = 10; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(bytes[i] ^ 0x5A);
  return bytes;
}
}  // namespace

TEST(InterruptedSave, ALinkThatMayNotRollBackATouchedFileReadsNothingAndSaysWhy) {
  TempDir dir;
  SmallMount mount(dir.File("mount"), "4M");
  if (!mount.Mounted()) GTEST_SKIP() << "a read-only mount needs root";
  const std::string touched = WriteTaggedFile(dir.File("mount/touched.mp3"), {textFrame("TIT2", "Old")});
  const std::string untouched = WriteTaggedFile(dir.File("mount/untouched.mp3"), {textFrame("TIT2", "Old")});
  ASSERT_TRUE(KillSaveInPlace(touched, 0, FirstPageOf(touched), 4096 * 2));
  ASSERT_TRUE(KillSaveInPlace(untouched, 0, FirstPageOf(untouched), 0));
  ASSERT_TRUE(mount.RemountReadOnly());

  CComPtr<IVellumTag> tag = NewTag();
  EXPECT_EQ(LinkTag(tag, touched), S_OK);
  EXPECT_EQ(FrameCount(tag), 0);
  const ErrorRecord record = TakeErrorRecord();
  ASSERT_TRUE(record.present);
  EXPECT_NE(record.description.find(u"a save of this file was interrupted"), std::u16string::npos);

  // The file its interrupted save never touched reads as it is, and leaves no record.
  CComPtr<IVellumTag> other = NewTag();
  InstallSentinelRecord();
  EXPECT_EQ(LinkTag(other, untouched), S_OK);
  EXPECT_EQ(FrameCount(other), 1);
  EXPECT_FALSE(TakeErrorRecord().present);
}

TEST(InterruptedSave, AnotherProgramsEditAfterAKilledSaveIsWhatTheNextLinkReads) {
  if (!MutagenAvailable()) GTEST_SKIP() << "needs mutagen";
  TempDir dir;
  const std::string path = WriteTaggedFile(dir.File("song.mp3"), {textFrame("TIT2", "Old")});
  ASSERT_TRUE(KillSaveInPlace(path, 0, FirstPageOf(path), 4096 * 2));
  // The tagger reads the file as the kill left it and writes its own tag in place.
  ASSERT_TRUE(MutagenSetTitle(path, "Theirs"));
  CComPtr<IVellumTag> tag = LinkedTag(path);
  CComBSTR title;
  ASSERT_EQ(tag->get_Title(&title), S_OK);
  EXPECT_EQ(std::u16string(title.m_str), u"Theirs");
  EXPECT_EQ(MutagenText(path, "TIT2"), "Theirs");
}
