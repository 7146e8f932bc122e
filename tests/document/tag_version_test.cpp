// The tag's ID3v2 version as read and as set, and the conversion of the frames that hold
// the same content in another form in the other version (the dates, the involved people),
// checked with the server's reader and with mutagen, independent ID3 software.
#include <gtest/gtest.h>
#include <id3/tag.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "id3/defined_frames.h"
#include "id3/frame_walk.h"
#include "id3/tag_file.h"
#include "id3/tag_reader.h"
#include "mp3gen.h"
#include "support/temp_dir.h"

using namespace mp3gen;

namespace {
// Reads the file again with the server's reader instead of asking TagFile, so a test sees what was
// stored and not what is held in memory. A file that cannot be read and a file without an ID3v2
// tag look alike here: the list is empty and major, where the caller passed one, becomes 0.
std::vector<std::string> FrameIdsInFile(const std::string& path, int* major = nullptr) {
  std::vector<std::string> ids;
  const auto report = tagreader::readTagFromFile(path);
  if (major != nullptr) *major = report && report->present ? report->major : 0;
  if (report && report->present)
    for (const auto& frame : report->frames) ids.push_back(frame.id);
  return ids;
}

// Puts the tag in front of six MPEG frames and leaves the last two parts of the file empty. A
// failed write is recorded with EXPECT, since ASSERT cannot be used in a function that returns a
// value, so the test goes on with the path.
std::string WriteTag(const TempDir& dir, const std::string& name, const Tag& tag) {
  const std::string path = dir.File(name);
  EXPECT_TRUE(writeFile(path, assembleFile({tag.build(), mpegFrames(6), {}, {}})));
  return path;
}

// ISO-8859-1 text items, each ended by its NUL.
Frame ListFrame(const std::string& id, const std::vector<std::string>& items) {
  // The leading 0 is the text encoding byte. For {"producer", "P"} the body is that byte, then
  // "producer" and its NUL, then "P" and its NUL, 12 bytes in all.
  Bytes body = {0};
  for (const std::string& item : items) {
    body.insert(body.end(), item.begin(), item.end());
    body.push_back(0);
  }
  return Frame(id, body);
}

// Succeeds when Python can import the module. Two of the tests ask only after their checks with
// the server's reader, so those still count without mutagen; the one whose input mutagen writes
// has to ask first.
bool MutagenAvailable() { return std::system("/usr/bin/python3 -c 'import mutagen' 2>/dev/null") == 0; }

// Every frame as mutagen reads it, untranslated, one JSON line each ({"ID": value}).
std::vector<std::string> MutagenFrames(const std::string& path) {
  // Two parent steps lead from this source file to the tests directory, and the script lies in its
  // objects folder. The path is fixed at compile time, so the source tree must still be in place
  // when the test runs.
  const std::string script =
      (std::filesystem::path(__FILE__).parent_path().parent_path() / "objects" / "mutagen_version24.py").string();
  std::vector<std::string> lines;
  // Python's error output is joined to the pipe, so when the script fails its message turns up
  // among the returned lines and is printed by the comparison that fails.
  FILE* pipe = popen(("/usr/bin/python3 '" + script + "' read '" + path + "' 2>&1").c_str(), "r");
  if (pipe == nullptr) return lines;
  char buffer[4096];
  while (fgets(buffer, sizeof buffer, pipe) != nullptr) {
    std::string line = buffer;
    if (!line.empty() && line.back() == '\n') line.pop_back();
    // The script also prints a line about the tag's version; it is left out so that the result
    // holds frames and can be compared with a plain list of them.
    if (line.rfind("{\"version\"", 0) != 0) lines.push_back(line);
  }
  pclose(pipe);
  return lines;
}

// Returns the same object it was given, which the caller keeps owning. The check that a file is
// held makes a failed link show up here and not as a puzzling version or frame list later.
TagFile& Linked(TagFile& tagFile, const std::string& path) {
  tagFile.Link(path);
  EXPECT_TRUE(tagFile.File().has_value());
  return tagFile;
}
}  // namespace

// Takes a file of each kind through the refused versions and then through an accepted one.
// SetTagVersion returns an optional failure, so EXPECT_FALSE on it means the version was taken.
TEST(TagVersion, IsTheVersionReadOrSetAndOnlyThreeAndFourCanBeSet) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string path;
    int version;
  } cases[] = {
      {"ID3v2.2", WriteTag(dir, "2.mp3", Tag(2).add(textFrame("TT2", "T"))), 2},
      {"ID3v2.3", WriteTag(dir, "3.mp3", Tag(3).add(textFrame("TIT2", "T"))), 3},
      {"ID3v2.4", WriteTag(dir, "4.mp3", Tag(4).add(textFrame("TIT2", "T"))), 4},
      {"no ID3v2 tag", dir.File("0.mp3"), 0},
  };
  // The table gives the fourth case only a path, so its file is written here, with an empty first
  // part and thus no ID3v2 tag. That is why version 0 is expected for it.
  ASSERT_TRUE(writeFile(cases[3].path, assembleFile({{}, mpegFrames(6), {}, {}})));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TagFile tagFile;
    Linked(tagFile, c.path);
    EXPECT_EQ(tagFile.TagVersion(), c.version);
    // ID3v2.2 is among the refused values even for the file that holds it: a version can be read
    // without being one that can be set. After each refusal the version must still be the one
    // read, which shows that a failed call leaves no trace.
    for (int refused : {0, 2, 5, -1}) {
      ChangeFailure failure = tagFile.SetTagVersion(refused);
      ASSERT_TRUE(failure);
      EXPECT_EQ(failure->cause, DocumentFailure::Cause::Refused);
      EXPECT_EQ(tagFile.TagVersion(), c.version);
    }
    EXPECT_FALSE(tagFile.SetTagVersion(3));
    EXPECT_EQ(tagFile.TagVersion(), 3);
  }
  // Without a linked file the version starts at 0, as for a file without a tag, and setting it
  // works all the same.
  TagFile unlinked;
  EXPECT_EQ(unlinked.TagVersion(), 0);
  EXPECT_FALSE(unlinked.SetTagVersion(4));
  EXPECT_EQ(unlinked.TagVersion(), 4);
}

// Covers the frames that change form on the way down to ID3v2.3, together with two, TSST and TCMP,
// that have no other form there and must come through under their own IDs.
TEST(TagVersion, ToVersion3TheDatesAndPeopleTakeTheirVersion3FormsAndNothingIsDropped) {
  TempDir dir;
  const std::string path = WriteTag(dir, "to3.mp3",
                                    Tag(4)
                                        .add(textFrame("TIT2", "Title"))
                                        .add(textFrame("TDRC", "2004-05-06T07:08:09", Encoding::Utf8))
                                        .add(textFrame("TDOR", "1990-01-01"))
                                        .add(ListFrame("TIPL", {"producer", "P"}))
                                        .add(ListFrame("TMCL", {"guitar", "G"}))
                                        .add(textFrame("TSST", "Disc one"))
                                        .add(textFrame("TCMP", "1")));
  TagFile tagFile;
  Linked(tagFile, path);
  ASSERT_FALSE(tagFile.SetTagVersion(3));
  ASSERT_FALSE(tagFile.SaveV2());
  int major = 0;
  // TYER, TORY and IPLS stand where TDRC, TDOR and TIPL stood, while TDAT and TIME, the further
  // parts of the one TDRC, come at the end. TMCL has no entry of its own because its pair moved
  // into IPLS.
  EXPECT_EQ(FrameIdsInFile(path, &major),
            (std::vector<std::string>{"TIT2", "TYER", "TORY", "IPLS", "TSST", "TCMP", "TDAT", "TIME"}));
  EXPECT_EQ(major, 3);
  EXPECT_EQ(tagFile.TagVersion(), 3);
  if (!MutagenAvailable()) GTEST_SKIP() << "mutagen is not installed";
  // The values show how the time is split: 2004-05-06T07:08:09 gives the year 2004, the day and
  // month as 0605 and the time as 0708, with the seconds left out. Of TDOR's 1990-01-01 only the
  // year stays, and the guitar pair follows the producer pair in the one IPLS.
  EXPECT_EQ(MutagenFrames(path),
            (std::vector<std::string>{"{\"TIT2\": [\"Title\"]}", "{\"TYER\": [\"2004\"]}", "{\"TORY\": [\"1990\"]}",
                                      "{\"IPLS\": [[\"producer\", \"P\"], [\"guitar\", \"G\"]]}",
                                      "{\"TSST\": [\"Disc one\"]}", "{\"TCMP\": [\"1\"]}", "{\"TDAT\": [\"0605\"]}",
                                      "{\"TIME\": [\"0708\"]}"}));
}

// The way up joins what the way down splits. TYER 2004, TDAT 0605 (day, then month) and TIME 0708
// become one TDRC in the place of TYER, and the list must hold none of the three afterwards.
TEST(TagVersion, ToVersion4TheYearDayAndTimeBecomeOneRecordingTime) {
  TempDir dir;
  const std::string path = WriteTag(dir, "to4.mp3",
                                    Tag(3)
                                        .add(textFrame("TIT2", "Title"))
                                        .add(textFrame("TYER", "2004"))
                                        .add(textFrame("TDAT", "0605"))
                                        .add(textFrame("TIME", "0708"))
                                        .add(textFrame("TORY", "1990"))
                                        .add(ListFrame("IPLS", {"producer", "P"})));
  TagFile tagFile;
  Linked(tagFile, path);
  ASSERT_FALSE(tagFile.SetTagVersion(4));
  ASSERT_FALSE(tagFile.SaveV2());
  int major = 0;
  EXPECT_EQ(FrameIdsInFile(path, &major), (std::vector<std::string>{"TIT2", "TDRC", "TDOR", "TIPL"}));
  EXPECT_EQ(major, 4);
  if (!MutagenAvailable()) GTEST_SKIP() << "mutagen is not installed";
  EXPECT_EQ(MutagenFrames(path),
            (std::vector<std::string>{"{\"TIT2\": [\"Title\"]}", "{\"TDRC\": [\"2004-05-06 07:08\"]}",
                                      "{\"TDOR\": [\"1990\"]}", "{\"TIPL\": [[\"producer\", \"P\"]]}"}));
}

// With one TIT2 frame, which is the same in both versions, the version number is the only thing
// that differs. 7 - version names the other of the two: 4 when version is 3, and 3 when it is 4,
// so the file begins in the version that is not the target.
TEST(TagVersion, ASetVersionIsWrittenEvenWhenNoFrameChanges) {
  TempDir dir;
  for (int version : {3, 4}) {
    SCOPED_TRACE(version);
    const std::string path = WriteTag(dir, "same.mp3", Tag(7 - version).add(textFrame("TIT2", "Title")));
    TagFile tagFile;
    Linked(tagFile, path);
    // Setting the version the file already has must not count as a change, or a save would be
    // asked for that has nothing new to write.
    ASSERT_FALSE(tagFile.SetTagVersion(7 - version));
    EXPECT_FALSE(tagFile.HasChanged()) << "the version the file holds";
    ASSERT_FALSE(tagFile.SetTagVersion(version));
    EXPECT_TRUE(tagFile.HasChanged());
    ASSERT_FALSE(tagFile.SaveV2());
    // The save has to make the written version the one later settings are compared with. If the
    // old one were kept, the tag would still count as changed here.
    EXPECT_FALSE(tagFile.HasChanged());
    int major = 0;
    EXPECT_EQ(FrameIdsInFile(path, &major), std::vector<std::string>{"TIT2"});
    EXPECT_EQ(major, version);
    // Back again: the record of the file follows what was written.
    ASSERT_FALSE(tagFile.SetTagVersion(7 - version));
    ASSERT_FALSE(tagFile.SaveV2());
    EXPECT_EQ(FrameIdsInFile(path, &major), std::vector<std::string>{"TIT2"});
    EXPECT_EQ(major, 7 - version);
  }
}

// An ID3v2.2 tag stores three-character IDs, yet TT2 and TCP are expected as TIT2 and TCMP. The
// ID3v2.4 case takes in frames such as CHAP and TMCL and expects the IDs exactly as they were
// added.
TEST(TagVersion, TextIdsAreTheFourCharacterIdsTheFileNames) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string path;
    std::vector<std::string> ids;
  } cases[] = {
      {"ID3v2.4",
       WriteTag(
           dir, "4.mp3",
           Tag(4)
               .add(textFrame("TDRC", "2004"))
               .add(textFrame("TCMP", "1"))
               .add(Frame("CHAP", {'c', 0, 0, 0, 0, 0, 0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}))
               .add(ListFrame("TMCL", {"a", "b"}))),
       {"TDRC", "TCMP", "CHAP", "TMCL"}},
      {"ID3v2.2",
       WriteTag(dir, "2.mp3", Tag(2).add(textFrame("TT2", "T")).add(textFrame("TCP", "1"))),
       {"TIT2", "TCMP"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TagFile tagFile;
    Linked(tagFile, c.path);
    std::vector<std::string> ids;
    // The IDs are gathered by walking the frames the library holds and asking the document for
    // each one's text ID, so the comparison covers their order and number as well as their names.
    LibraryIterator frames = IterateFrames(tagFile.Document().Tag());
    while (ID3_Frame* frame = frames->GetNext()) ids.push_back(tagFile.Document().TextIdOf(*frame));
    EXPECT_EQ(ids, c.ids);
  }
}

// Works on one file throughout: mutagen tags it, then the same TagFile saves it as version 3 and
// again as version 4. The second save therefore starts from the result of the first and not from a
// fresh link.
TEST(TagVersion, AMutagenTagGoesToVersion3AndBackKeepingItsUnicodeTextAndTheFramesWithoutAnotherForm) {
  if (!MutagenAvailable()) GTEST_SKIP() << "mutagen is not installed";
  TempDir dir;
  const std::string path = dir.File("m.mp3");
  ASSERT_TRUE(writeFile(path, assembleFile({{}, mpegFrames(6), {}, {}})));
  const std::string script =
      (std::filesystem::path(__FILE__).parent_path().parent_path() / "objects" / "mutagen_version24.py").string();
  ASSERT_EQ(std::system(("/usr/bin/python3 '" + script + "' write '" + path + "'").c_str()), 0);
  // Reads the file again at each call, so a call before a save and one after it can differ. The
  // lines come in the order of the file, not of the IDs asked for, and the closing quote in the
  // prefix makes an ID match only as a whole.
  auto linesOf = [&](const std::vector<std::string>& ids) {
    std::vector<std::string> kept;
    for (const std::string& line : MutagenFrames(path))
      for (const std::string& id : ids)
        if (line.rfind("{\"" + id + "\"", 0) == 0) kept.push_back(line);
    return kept;
  };
  // Taken before the first save and compared after both. These frames are not converted in either
  // direction, so mutagen must print the same lines for them each time.
  const std::vector<std::string> untouched = linesOf({"TIT2", "TPE1", "APIC", "CHAP", "CTOC", "RVA2", "TXXX"});
  TagFile tagFile;
  Linked(tagFile, path);
  ASSERT_FALSE(tagFile.SetTagVersion(3));
  ASSERT_FALSE(tagFile.SaveV2());
  int major = 0;
  FrameIdsInFile(path, &major);
  EXPECT_EQ(major, 3);
  // TDRC, TIPL and TMCL are asked for although none is expected: a frame left behind beside its
  // version 3 form would then appear as an extra line and fail the comparison.
  EXPECT_EQ(
      linesOf({"TYER", "TDAT", "TIME", "IPLS", "TDRC", "TIPL", "TMCL"}),
      (std::vector<std::string>{"{\"TYER\": [\"2004\"]}",
                                "{\"IPLS\": [[\"producer\", \"P\\u00e9\"], [\"mix\", \"M\"], [\"guitar\", \"G\"]]}",
                                "{\"TDAT\": [\"0605\"]}", "{\"TIME\": [\"0708\"]}"}));
  EXPECT_EQ(linesOf({"TIT2", "TPE1", "APIC", "CHAP", "CTOC", "RVA2", "TXXX"}), untouched);

  ASSERT_FALSE(tagFile.SetTagVersion(4));
  ASSERT_FALSE(tagFile.SaveV2());
  FrameIdsInFile(path, &major);
  EXPECT_EQ(major, 4);
  // IPLS becomes a single TIPL with its three pairs in order, the guitar pair included. The
  // recording time has no seconds, since TIME held only hours and minutes.
  EXPECT_EQ(
      linesOf({"TYER", "TDAT", "TIME", "IPLS", "TDRC", "TIPL"}),
      (std::vector<std::string>{"{\"TDRC\": [\"2004-05-06 07:08\"]}",
                                "{\"TIPL\": [[\"producer\", \"P\\u00e9\"], [\"mix\", \"M\"], [\"guitar\", \"G\"]]}"}));
  EXPECT_EQ(linesOf({"TIT2", "TPE1", "APIC", "CHAP", "CTOC", "RVA2", "TXXX"}), untouched);
}

// Each case is a frame whose body either fits the definition its ID has or does not. Where it does
// not, as with an encoding byte of 9 or a stray byte after UTF-16 text, ID3FID_NOFRAME is
// expected; a body of just the encoding byte still counts as an empty text.
TEST(DefinedFrameContents, ThoseThatParseAsTheirDefinitionAreItsFramesTheOthersStayUnknown) {
  TempDir dir;
  struct Case {
    const char* name;
    int major;
    Frame frame;
    long id;  // as listed
  } cases[] = {
      {"a text frame", 4, textFrame("TSOP", "Band"), ID3FID_PERFORMERSORTORDER},
      {"a list in UTF-16 with an odd byte left", 4, Frame("TIPL", {1, 0xFF, 0xFE, 'a', 0, 0, 0, 'b'}), ID3FID_NOFRAME},
      {"the same in an ID3v2.3 tag", 3, Frame("TIPL", {1, 0xFF, 0xFE, 'a', 0, 0, 0, 'b'}), ID3FID_NOFRAME},
      {"a text frame of an unknown encoding", 3, Frame("TMOO", {9, 'x'}), ID3FID_NOFRAME},
      {"a text frame holding no text", 3, Frame("TMOO", {0}), ID3FID_MOOD},
      {"a binary frame", 4, Frame("RVA2", {'t', 0, 1, 0xFF, 0x00, 0}), ID3FID_VOLUMEADJ2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = WriteTag(dir, "odd.mp3", Tag(c.major).add(c.frame).add(textFrame("TIT2", "T")));
    TagFile tagFile;
    Linked(tagFile, path);
    // Two frames show that the odd one was kept and did not stop the TIT2 after it from being
    // read.
    ASSERT_EQ(tagFile.Document().Tag().NumFrames(), 2u);
    LibraryIterator frames = IterateFrames(tagFile.Document().Tag());
    ID3_Frame* first = frames->GetNext();
    EXPECT_EQ(FrameIdOf(*first), c.id);
    // An ID3v2.3 or v2.4 frame starts with its four-character ID, so the expected text is taken
    // from the first four serialised bytes. It must be right for the unknown frames too, where the
    // library's number says nothing about the ID.
    const Bytes stored = c.frame.serialise(c.major);
    EXPECT_EQ(tagFile.Document().TextIdOf(*first), std::string(stored.begin(), stored.begin() + 4));
  }
}
