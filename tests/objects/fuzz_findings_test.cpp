// Inputs the link fuzzer (fuzz/link_fuzzer.cpp) found to crash, reduced to what matters:
// each must link, read and save without harm.
#include <gtest/gtest.h>
#include <time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "io/consistent_read.h"
#include "mp3gen.h"
#include "objects/object_support.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"

using mp3gen::Bytes;
using mp3gen::textFrame;

namespace {
struct Finding {
  const char* name;
  Bytes file;
  LONG frames;  // what the server makes of it
};

Bytes File(const mp3gen::Tag& tag) { return mp3gen::assembleFile({tag.build(), mp3gen::mpegFrames(2), {}, {}}); }

std::vector<Finding> Findings() {
  std::vector<Finding> findings;
  // A compressed frame behind an ID the server's reader does not accept: the library read
  // it anyway and crashed in its decompression.
  findings.push_back(
      {"compressed frame with a bad ID",
       File(mp3gen::Tag(3).add(textFrame("TIT2", "kept")).add(textFrame("TIT\x7f", "Hello").compressed())), 1});
  findings.push_back({"compressed frame with a bad ID, unsynchronised",
                      File(mp3gen::Tag(3).add(textFrame("TIT\x7f", "Hello").compressed()).unsynchronise()), 0});
  // Bytes of a frame past its last field, which the library takes for further frames: a
  // play count of more than 4 bytes, or anything after it, here a compressed frame
  // announcing 2 GB. The frame is cut to what the library reads.
  Bytes fake = textFrame("TIT2", "x").compressed(0x7FFFFFF0u).serialise(3);
  Bytes counter = {0, 0, 0, 5};
  counter.insert(counter.end(), fake.begin(), fake.end());
  Bytes popularimeter = {'a', 0, 1, 0, 0, 0, 5};
  popularimeter.insert(popularimeter.end(), fake.begin(), fake.end());
  findings.push_back({"play counter followed by a compressed frame",
                      File(mp3gen::Tag(3).add(mp3gen::Frame("PCNT", counter)).add(textFrame("TALB", "kept"))), 2});
  findings.push_back({"popularimeter followed by a compressed frame",
                      File(mp3gen::Tag(3).add(mp3gen::Frame("POPM", popularimeter)).add(textFrame("TALB", "kept"))),
                      2});
  Bytes unknownEncoding = {0x65, 'a', 'b', 0};
  unknownEncoding.insert(unknownEncoding.end(), fake.begin(), fake.end());
  findings.push_back({"text of an unknown encoding followed by a compressed frame",
                      File(mp3gen::Tag(3).add(mp3gen::Frame("TALB", unknownEncoding)).add(textFrame("TIT2", "kept"))),
                      2});
  // A second ID3v2 tag right after the first, which the library reads as well.
  Bytes twoTags = mp3gen::Tag(3).add(textFrame("TIT2", "first")).build();
  Bytes second = mp3gen::Tag(3).add(textFrame("TPE1", "x").compressed(0x7FFFFFF0u)).build();
  twoTags.insert(twoTags.end(), second.begin(), second.end());
  findings.push_back(
      {"a second tag with a compressed frame", mp3gen::assembleFile({twoTags, mp3gen::mpegFrames(2), {}, {}}), 1});
  // Non-zero padding: the library reads frames in it.
  findings.push_back({"non-zero padding",
                      File(mp3gen::Tag(3)
                               .add(textFrame("TIT2", "kept"))
                               .afterFrames(Bytes{'T', 'P', 'E', '1', 0, 0, 0, 2, 0, 0x80, 0, 'x'})
                               .padding(8)),
                      1});
  // A damaged extended header, behind which the library reads frames the reader did not.
  findings.push_back({"damaged extended header",
                      Bytes{'I', 'D', '3', 3,   0,   0x65, 'x', 'a', 'm', 'p', 'l', 'e', '.', 0,   0,
                            0,   0,   'A', 'E', 'N', 'C',  0,   0,   0,   0,   0,   0,   0,   '0', 0x90},
                      0});
  // 47 bytes: a tag whose size runs past the end, a UTF-16 TPE1 with a big-endian mark, an
  // IPLS cut short. The library's read of the IPLS list stands still on its odd last byte
  // for ever, growing the list; the IPLS is left out.
  findings.push_back({"UTF-16 list with an odd byte left",
                      Bytes{'I', 'D', '3', 3, 0, 0,    0,    0,    0x20, 0,   'T', 'P', 'E', '1', 0,   0,
                            0,   7,   0,   0, 1, 0xFE, 0xFF, 0,    'A',  0,   'B', 'I', 'P', 'L', 'S', 0,
                            0,   0,   100, 0, 0, 1,    0xFE, 0xFF, 0,    'A', 0,   0,   0,   'B', 0},
                      1});
  // The same list whole inside a sound tag, one byte short of even.
  findings.push_back(
      {"UTF-16 list of odd length",
       File(mp3gen::Tag(3)
                .add(textFrame("TIT2", "kept"))
                .add(mp3gen::Frame("IPLS", Bytes{1, 0xFF, 0xFE, 'a', 0, 0, 0, 0xFF, 0xFE, 'b', 0, 'c'}))),
       1});
  return findings;
}

// Whether linking the file and reading its frames ends within `seconds`. It runs in a child
// process, so that a parse that never ends fails the test instead of stalling it.
bool LinksWithin(const std::string& path, unsigned seconds) {
  pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    alarm(seconds);  // its default action ends the child
    CComPtr<IVellumTag> tag = LinkedTag(path);
    for (LONG i = 0; i < FrameCount(tag); ++i) {
      CComPtr<IVellumFrame> frame;
      tag->get_Item(i, &frame);
    }
    _exit(0);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
// Reads the files as if they last changed an hour before: a Link then reads them without the
// lock and leaves the library's parse for later, the frame table answering first.
struct timespec AnHourLater() {
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME_COARSE, &now);
  now.tv_sec += 3600;
  return now;
}

void LinkReadAndSave() {
  TempDir dir;
  for (const Finding& finding : Findings()) {
    SCOPED_TRACE(finding.name);
    std::string path = dir.File("finding.mp3");
    ASSERT_TRUE(mp3gen::writeFile(path, finding.file));
    ASSERT_TRUE(LinksWithin(path, 30)) << "linking does not end";
    CComPtr<IVellumTag> tag = LinkedTag(path);
    EXPECT_EQ(FrameCount(tag), finding.frames);
    for (LONG i = 0; i < FrameCount(tag); ++i) {
      CComPtr<IVellumFrame> frame;
      ASSERT_EQ(tag->get_Item(i, &frame), S_OK);
      FrameName(frame);
    }
    EXPECT_EQ(tag->put_Padding(VARIANT_FALSE), S_OK);
    // A tag the library could not read whole is refused with a report, the file left alone.
    HRESULT saved = tag->SaveV2Tag();
    if (FAILED(saved)) {
      EXPECT_TRUE(TakeErrorRecord().present);
      EXPECT_EQ(ReadBytes(path), finding.file);
    }
    EXPECT_EQ(FrameCount(LinkedTag(path)), finding.frames);
  }
}
}  // namespace

TEST(FuzzFindings, LinkReadAndSaveWithoutHarm) {
  for (const bool lockFree : {false, true}) {
    SCOPED_TRACE(lockFree ? "read without the lock" : "read under the lock");
    SetReadStartClock(lockFree ? &AnHourLater : nullptr);
    LinkReadAndSave();
  }
  SetReadStartClock(nullptr);
}
