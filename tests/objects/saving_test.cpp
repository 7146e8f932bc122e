/*
 * Drives tag objects against real files and compares the bytes on disk before and after each kind
 * of write: a property put, SaveV1Tag, SaveV2Tag and the two strips. A put on a linked tag writes
 * the ID3v2 tag at once, so the tests read the file straight after it and take their reference
 * bytes beforehand. The refusals all expect one HRESULT, tell causes apart by the text of the
 * error record and, for ordinary files, check that nothing was changed or created.
 */
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "io/fault_injection.h"
#include "objects/fixtures.h"
#include "objects/object_support.h"
#include "objects/property_support.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"

using mp3gen::Bytes;
using mp3gen::textFrame;

namespace {
// A full disk, a lock, a stale link and an unreadable tag all come back as this one code, so a
// test that cares about the cause must also look at the error record.
const HRESULT kWriteFailure = HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);

// Expected values call this again instead of keeping a copy, so the comparisons hold only while
// mpegFrames(30) yields the same bytes on every call.
Bytes Audio() { return mp3gen::mpegFrames(30); }

// A file with a v2.3 tag (and the given frames and padding), the audio and an ID3v1 record.
std::string WriteFile(const std::string& path, size_t padding = 16, bool withV1 = true) {
  mp3gen::Tag tag(3);
  tag.add(textFrame("TIT2", "Title")).add(textFrame("TALB", "Album")).padding(padding);
  mp3gen::Id3v1 v1;
  v1.title = "v1 title";
  mp3gen::writeFile(path, mp3gen::assembleFile({tag.build(), Audio(), {}, withV1 ? mp3gen::id3v1(v1) : Bytes{}}));
  return path;
}

bool ContainsAudio(const Bytes& file) {
  Bytes audio = Audio();
  return std::search(file.begin(), file.end(), audio.begin(), audio.end()) != file.end();
}

std::u16string RecordText() { return TakeErrorRecord().description; }

Bytes V1Record(const std::string& path) {
  Bytes file = ReadBytes(path);
  // Needs a file of at least 128 bytes, since file.end() - 128 would otherwise lie before its
  // start; whether the bytes begin with TAG is left to the caller.
  return Bytes(file.end() - 128, file.end());
}
std::string Field(const Bytes& record, size_t offset, size_t width) {
  std::string text(record.begin() + static_cast<std::ptrdiff_t>(offset),
                   record.begin() + static_cast<std::ptrdiff_t>(offset + width));
  // A value that fills its field has no terminator: find then returns npos and substr keeps the
  // full width, as with the title of 30 x.
  return text.substr(0, text.find('\0'));
}
}  // namespace

TEST(Saving, Id3v1RecordFromTheProperties) {
  TempDir dir;
  struct Case {
    const char* name;
    LCID locale;
    // The year cases expect a value only where the text comes to four bytes in the locale's
    // encoding: 203 (three), 20031 (five) and four é under UTF-8 (eight) leave the field empty.
    std::u16string title, year;
    LONG track, genre;
    std::string expectedTitle, expectedYear;
    // The track keeps its low byte: 300 is 256 + 44, so 44 is expected. Genre 255 is what the
    // record holds when no genre was set.
    uint8_t trackByte, genreByte;
  } cases[] = {
      {"plain", kEnglishUs, u"Song", u"2003", 7, 17, "Song", "2003", 7, 17},
      {"cut to 30", kEnglishUs, std::u16string(40, u'x'), u"203", 300, 255, std::string(30, 'x'), "", 44, 255},
      {"five-digit year", kEnglishUs, u"\u00e9t\u00e9", u"20031", 10, 10, "\xe9t\xe9", "", 10, 10},
      {"UTF-8 whole characters", LOCALE_PLATFORM_UTF8, std::u16string(16, u'\u00e9'), u"2003", 1, 1,
       [] {
         // Sixteen é take 32 bytes in UTF-8, and the 30-byte title has room for 15 of them: 15 * 2
         // = 30.
         std::string s;
         for (int i = 0; i < 15; ++i) s += "\xc3\xa9";
         return s;
       }(),
       "2003", 1, 1},
      {"UTF-8 year of wide characters", LOCALE_PLATFORM_UTF8, u"a", u"\u00e9\u00e9\u00e9\u00e9", 2, 2, "a", "", 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ThreadLocaleScope locale(c.locale);
    std::string path = WriteFile(dir.File("r.mp3"), 16, false);
    CComPtr<IVellumTag> tag = LinkedTag(path);
    ASSERT_EQ(Put(tag, TextProperty::Title, c.title), S_OK);
    ASSERT_EQ(Put(tag, TextProperty::Year, c.year), S_OK);
    ASSERT_EQ(tag->put_Track(c.track), S_OK);
    // 255 is no genre: refused, and the record says so.
    ASSERT_EQ(tag->put_Genre(c.genre), c.genre == 255 ? E_INVALIDARG : S_OK);
    // Measured after the puts, which have already rewritten the ID3v2 tag, so the only growth left
    // is the 128 bytes of the appended record.
    size_t before = ReadBytes(path).size();
    ASSERT_EQ(tag->SaveV1Tag(), S_OK);
    Bytes record = V1Record(path);
    EXPECT_EQ(ReadBytes(path).size(), before + 128);
    EXPECT_EQ(Field(record, 0, 3), "TAG");
    EXPECT_EQ(Field(record, 3, 30), c.expectedTitle);  // without the U+FEFF the put stored
    EXPECT_EQ(Field(record, 33, 30), "");
    EXPECT_EQ(Field(record, 93, 4), c.expectedYear);
    // In ID3v1.1 a zero here marks the next byte as a track number instead of comment text.
    EXPECT_EQ(record[125], 0);
    EXPECT_EQ(record[126], c.trackByte);
    EXPECT_EQ(record[127], c.genreByte);
  }
}

TEST(Saving, Id3v1RecordReplacesATrailingRecordOrIsAppended) {
  TempDir dir;
  std::string withV1 = WriteFile(dir.File("v1.mp3"));
  CComPtr<IVellumTag> tag = LinkedTag(withV1);
  size_t size = ReadBytes(withV1).size();
  EXPECT_EQ(tag->SaveV1Tag(), S_OK);
  EXPECT_EQ(ReadBytes(withV1).size(), size);
  EXPECT_EQ(Field(V1Record(withV1), 3, 30), "Title");  // the ID3v2 title wins over the old record

  std::string tiny = dir.File("tiny.mp3");
  // Three bytes are fewer than a record, so there is no trailing 128-byte block to look at and the
  // record must be appended. The second save replaces it: 131 bytes again, not 259.
  mp3gen::writeFile(tiny, Bytes{1, 2, 3});
  CComPtr<IVellumTag> small = LinkedTag(tiny);
  EXPECT_EQ(small->SaveV1Tag(), S_OK);
  EXPECT_EQ(ReadBytes(tiny).size(), 3u + 128u);
  EXPECT_EQ(small->SaveV1Tag(), S_OK);
  EXPECT_EQ(ReadBytes(tiny).size(), 3u + 128u);

  CComPtr<IVellumTag> unlinked = NewTag();
  EXPECT_EQ(unlinked->SaveV1Tag(), S_OK);
}

TEST(Saving, StripsKeepTheOtherTagAndTheFrames) {
  TempDir dir;
  mp3gen::Tag v2(3);
  v2.add(textFrame("TIT2", "Title")).padding(8);
  mp3gen::Id3v1 v1;
  v1.title = "Old";
  std::string path = dir.File("s.mp3");
  mp3gen::writeFile(path, mp3gen::assembleFile(
                              {v2.build(), Audio(), mp3gen::Lyrics3().field("LYR", "la").build(), mp3gen::id3v1(v1)}));
  CComPtr<IVellumTag> tag = LinkedTag(path);
  LONG count = FrameCount(tag);
  EXPECT_EQ(tag->StripV1Tag(), S_OK);
  Bytes afterV1 = ReadBytes(path);
  // The Lyrics3 block between the audio and the record goes along with the record, while the ID3v2
  // tag keeps its exact bytes, padding included.
  EXPECT_EQ(afterV1, mp3gen::assembleFile({v2.build(), Audio(), {}, {}}));
  VARIANT_BOOL has = VARIANT_TRUE;
  tag->get_HasV1Tag(&has);
  EXPECT_EQ(has, VARIANT_FALSE);

  EXPECT_EQ(tag->StripV2Tag(), S_OK);
  EXPECT_EQ(ReadBytes(path), Audio());
  tag->get_HasV2Tag(&has);
  EXPECT_EQ(has, VARIANT_FALSE);
  EXPECT_EQ(FrameCount(tag), count);
  VARIANT_BOOL changed = VARIANT_FALSE;
  tag->get_HasChanged(&changed);
  EXPECT_EQ(changed, VARIANT_TRUE);
  EXPECT_EQ(tag->SaveV2Tag(), S_OK);  // the frames are written again
  EXPECT_TRUE(ContainsAudio(ReadBytes(path)));
  tag->get_HasV2Tag(&has);
  EXPECT_EQ(has, VARIANT_TRUE);
}

TEST(Saving, WritePathsKeepEveryAudioByte) {
  TempDir dir;
  // A tag that grows past its padding goes to a new file; one that fits is written in place.
  for (size_t padding : {0, 4000}) {
    SCOPED_TRACE(padding);
    std::string path = WriteFile(dir.File("g.mp3"), padding);
    // The inode number tells the two write paths apart: it survives a write in place and differs
    // once another file takes over the name.
    struct stat before;
    stat(path.c_str(), &before);
    CComPtr<IVellumTag> tag = LinkedTag(path);
    // A thousand characters need at least 1000 bytes, too many with no padding, yet only about
    // 2000 even as UTF-16, well within 4000.
    ASSERT_EQ(Put(tag, TextProperty::Comment, std::u16string(1000, u'c')), S_OK);
    Bytes after = ReadBytes(path);
    EXPECT_TRUE(ContainsAudio(after));
    struct stat now;
    stat(path.c_str(), &now);
    EXPECT_EQ(now.st_ino == before.st_ino, padding > 0);
  }

  // A symbolic link stays a link; a file of another owner keeps its owner.
  std::string target = WriteFile(dir.File("target.mp3"), 0);
  std::string link = dir.File("link.mp3");
  // The target has no padding, so the long comment goes through a new file. That file has to take
  // the target's place, not the link's, or the link would become a regular file.
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  if (geteuid() == 0) {
    ASSERT_EQ(chown(target.c_str(), 12345, 12345), 0);
  }
  CComPtr<IVellumTag> linked = LinkedTag(link);
  ASSERT_EQ(Put(linked, TextProperty::Comment, std::u16string(1000, u'c')), S_OK);
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_TRUE(ContainsAudio(ReadBytes(target)));
  struct stat owner;
  stat(target.c_str(), &owner);
  if (geteuid() == 0) {
    EXPECT_EQ(owner.st_uid, 12345u);
  }
}

TEST(Saving, FailedWritesAreReportedAndLeaveTheFileWhole) {
  TempDir dir;
  // A disk too full for the new file (the first write of it fails at the seam).
  {
    // A directory of its own, so that counting its entries shows whether an abandoned new file was
    // left next to f.mp3.
    std::string small = dir.File("small");
    std::filesystem::create_directory(small);
    std::string path = WriteFile(small + "/f.mp3", 0);
    Bytes before = ReadBytes(path);
    CComPtr<IVellumTag> tag = LinkedTag(path);
    InjectFault(FaultPoint::Write, 1, ENOSPC);
    EXPECT_EQ(Put(tag, TextProperty::Comment, std::u16string(8000, u'c')), kWriteFailure);
    ClearFaults();
    EXPECT_NE(RecordText().find(u"the disk is full"), std::u16string::npos);
    EXPECT_EQ(ReadBytes(path), before);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(small), {}), 1);
  }
  // A file-size limit, in a child process.
  {
    std::string path = WriteFile(dir.File("limit.mp3"), 0);
    Bytes before = ReadBytes(path);
    pid_t child = fork();
    // The limit would bind the whole test process, and a lowered hard limit can't be raised again
    // without privilege, so a child takes it. The result travels by exit code, and _exit keeps the
    // child from running the rest of the test.
    if (child == 0) {
      // The default action of SIGXFSZ kills the process; with the signal ignored, an oversized
      // write fails with EFBIG instead, which can be reported as an ordinary error.
      signal(SIGXFSZ, SIG_IGN);
      rlimit limit{static_cast<rlim_t>(before.size()), static_cast<rlim_t>(before.size())};
      setrlimit(RLIMIT_FSIZE, &limit);
      CComPtr<IVellumTag> tag = LinkedTag(path);
      _exit(Put(tag, TextProperty::Comment, std::u16string(8000, u'c')) == kWriteFailure ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(ReadBytes(path), before);
  }
  // A file another program holds locked.
  {
    std::string path = WriteFile(dir.File("locked.mp3"), 0);
    Bytes before = ReadBytes(path);
    int fd = open(path.c_str(), O_RDONLY);
    // A flock lock belongs to the open file description, so one taken here through a separate open
    // conflicts with the tag's own, even within one process. It lasts until fd is closed, after
    // the last write attempt.
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    CComPtr<IVellumTag> tag = LinkedTag(path);
    EXPECT_EQ(FrameCount(tag), 2);  // read without the lock, after a wait
    EXPECT_EQ(Put(tag, TextProperty::Title, u"New"), kWriteFailure);
    EXPECT_NE(RecordText().find(u"another program has it locked"), std::u16string::npos);
    EXPECT_EQ(tag->SaveV1Tag(), kWriteFailure);
    EXPECT_EQ(tag->StripV2Tag(), kWriteFailure);
    close(fd);
    EXPECT_EQ(ReadBytes(path), before);
  }
  // A second Link to a file that cannot be read: saves never go to the first file.
  {
    std::string first = WriteFile(dir.File("first.mp3"));
    Bytes before = ReadBytes(first);
    CComPtr<IVellumTag> tag = LinkedTag(first);
    // The link reports success although the file is missing; only the later put fails.
    ASSERT_EQ(LinkTag(tag, dir.File("missing.mp3")), S_OK);
    VARIANT_BOOL v2 = VARIANT_FALSE;
    tag->get_HasV2Tag(&v2);
    EXPECT_EQ(v2, VARIANT_TRUE);  // the kinds recorded before stay
    EXPECT_EQ(Put(tag, TextProperty::Title, u"New"), kWriteFailure);
    EXPECT_EQ(ReadBytes(first), before);
    EXPECT_FALSE(std::filesystem::exists(dir.File("missing.mp3")));
  }
  // A file deleted after it was linked: nothing is created.
  {
    std::string path = WriteFile(dir.File("gone.mp3"));
    CComPtr<IVellumTag> tag = LinkedTag(path);
    std::filesystem::remove(path);
    EXPECT_EQ(Put(tag, TextProperty::Title, u"New"), kWriteFailure);
    EXPECT_NE(RecordText().find(u"deleted or replaced"), std::u16string::npos);
    EXPECT_EQ(tag->SaveV1Tag(), kWriteFailure);
    EXPECT_FALSE(std::filesystem::exists(path));
  }
}

TEST(Saving, TagsTheLibraryCannotReadWholeAreNeverRewritten) {
  TempDir dir;
  struct Case {
    const char* name;
    mp3gen::Tag tag;
  } cases[] = {
      {"unknown version",
       [] {
         mp3gen::Tag t(5);
         t.add(textFrame("TIT2", "Five"));
         return t;
       }()},
      {"ID3v2.4 without its footer",
       [] {
         mp3gen::Tag t(4);
         // 0x10 is the footer flag in an ID3v2.4 header.
         t.add(textFrame("TIT2", "Four")).headerFlags(0x10);
         return t;
       }()},
      {"size past the end of the file",
       [] {
         mp3gen::Tag t(3);
         t.add(textFrame("TIT2", "Big")).sizeField(10000000);
         return t;
       }()},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir.File("u.mp3");
    mp3gen::writeFile(path, mp3gen::assembleFile({c.tag.build(), Audio(), {}, {}}));
    Bytes before = ReadBytes(path);
    CComPtr<IVellumTag> tag = LinkedTag(path);
    EXPECT_EQ(Put(tag, TextProperty::Title, u"New"), kWriteFailure);
    EXPECT_NE(RecordText().find(u"cannot be rewritten safely"), std::u16string::npos);
    EXPECT_EQ(tag->SaveV2Tag(), kWriteFailure);
    EXPECT_EQ(tag->StripV2Tag(), kWriteFailure);
    EXPECT_EQ(ReadBytes(path), before);
  }
}

TEST(Saving, ASaveNeverOverwritesAChangeMadeSinceItsTagWasLinked) {
  TempDir dir;
  // In place (room in the padding) and through a new file (none).
  for (size_t padding : {4000, 0}) {
    SCOPED_TRACE(padding);
    std::string path = WriteFile(dir.File("c.mp3"), padding);
    // Both objects take in the same state of the file. The put through first makes what second
    // knows out of date, so each later write through second has to be refused.
    CComPtr<IVellumTag> first = LinkedTag(path);
    CComPtr<IVellumTag> second = LinkedTag(path);
    ASSERT_EQ(Put(first, TextProperty::Title, u"First"), S_OK);
    Bytes written = ReadBytes(path);

    EXPECT_EQ(Put(second, TextProperty::Title, u"Second"), kWriteFailure);
    // Rewritten in place the file shows other tags; replaced by a new file, another file.
    EXPECT_NE(RecordText().find(padding > 0 ? u"changed by another program since it was linked"
                                            : u"it was deleted or replaced after it was linked"),
              std::u16string::npos);
    EXPECT_EQ(second->SaveV1Tag(), kWriteFailure);
    EXPECT_EQ(second->StripV1Tag(), kWriteFailure);
    EXPECT_EQ(second->StripV2Tag(), kWriteFailure);
    EXPECT_EQ(ReadBytes(path), written);

    // A tag's own writes, of either kind, are what it saves over next.
    EXPECT_EQ(first->SaveV1Tag(), S_OK);
    // Ten letters fit in the padding, while 3000 make a far larger tag, so the object has to keep
    // track of its file across small and large rewrites.
    EXPECT_EQ(Put(first, TextProperty::Album, std::u16string(padding > 0 ? 10 : 3000, u'a')), S_OK);
    EXPECT_EQ(first->StripV1Tag(), S_OK);
    EXPECT_EQ(Put(first, TextProperty::Artist, u"Artist"), S_OK);
    // A fresh link takes in the current state, so its put succeeds where that of second was
    // refused.
    CComPtr<IVellumTag> relinked = LinkedTag(path);
    EXPECT_EQ(Get(relinked, TextProperty::Title), u"First");
    EXPECT_EQ(Get(relinked, TextProperty::Artist), u"Artist");
    EXPECT_EQ(Put(relinked, TextProperty::Title, u"Third"), S_OK);
    EXPECT_TRUE(ContainsAudio(ReadBytes(path)));
  }
}

TEST(Saving, AFileWhoseReadsFailIsNeverWritten) {
  // On Linux this file opens, but a read at offset 0 fails, as no memory is mapped there. The
  // empty frame list must not pass for a file without tags, which a put would be free to write.
  CComPtr<IVellumTag> tag = LinkedTag("/proc/self/mem");
  EXPECT_EQ(FrameCount(tag), 0);
  EXPECT_EQ(Put(tag, TextProperty::Title, u"New"), kWriteFailure);
  EXPECT_NE(RecordText().find(u"it could not be read when it was linked"), std::u16string::npos);
}

TEST(Saving, TheTagKnowsTheId3v1RecordItWrote) {
  TempDir dir;
  std::string path = WriteFile(dir.File("k.mp3"), 16, false);
  const Bytes before = ReadBytes(path);
  CComPtr<IVellumTag> tag = LinkedTag(path);
  VARIANT_BOOL has = VARIANT_TRUE;
  ASSERT_EQ(tag->get_HasV1Tag(&has), S_OK);
  EXPECT_EQ(has, VARIANT_FALSE);
  ASSERT_EQ(tag->SaveV1Tag(), S_OK);
  ASSERT_EQ(tag->get_HasV1Tag(&has), S_OK);
  EXPECT_EQ(has, VARIANT_TRUE);
  EXPECT_EQ(ReadBytes(path).size(), before.size() + 128);
  // The strip removes the record it wrote, and the ID3v2 saves still find the file.
  ASSERT_EQ(tag->StripV1Tag(), S_OK);
  EXPECT_EQ(ReadBytes(path), before);
  ASSERT_EQ(tag->get_HasV1Tag(&has), S_OK);
  EXPECT_EQ(has, VARIANT_FALSE);
  ASSERT_EQ(tag->SaveV1Tag(), S_OK);
  // The ID3v2 write has to carry the record along: it must still be the last 128 bytes.
  EXPECT_EQ(Put(tag, TextProperty::Album, u"After"), S_OK);
  EXPECT_EQ(Field(V1Record(path), 0, 3), "TAG");
}
