// The reads a Link answers from the server's own frame table, before the tag library's
// parse, are those the library's frames answer: the seven properties, the frame count and
// the frames' IDs, for each file of a table, read first without and then with the library's
// frames; a put and a save after such reads work on the library's frames as before.
#include <gtest/gtest.h>
#include <id3/tag.h>

#include <time.h>

#include <cctype>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "id3/tag_file.h"
#include "io/consistent_read.h"
#include "mp3gen.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"

using namespace mp3gen;

namespace {

// Links read the files without the lock (and so defer the library's parse) when they last
// changed well before the read began: here an hour before.
struct timespec AnHourLater() {
  struct timespec now {};
  // The real-time clock is the one file modification times are given in, so the two can be
  // compared.
  clock_gettime(CLOCK_REALTIME, &now);
  // 3600 seconds ahead, a file the test wrote a moment ago looks an hour old when the read begins.
  now.tv_sec += 3600;
  return now;
}

// Base of all the tests here. Without the shifted clock a file just written would count as
// recently changed, and the checks that the library's parse is still pending would fail.
class LinksReadLockFree : public ::testing::Test {
 protected:
  void SetUp() override { SetReadStartClock(&AnHourLater); }
  // The clock is set through a free function and outlives the test object, so it must be put back
  // for whatever test runs next.
  void TearDown() override { SetReadStartClock(nullptr); }
};

// What a host reads of a tag just linked, in the order the properties are read, with a
// second comment (successive comment searches go round the comments) and a title after it.
struct Reads {
  // An optional keeps a property with no text apart from one whose text is empty; the two must
  // match separately.
  std::optional<OleString> title, artist, album, year, comment, nextComment, titleAgain;
  int32_t track = 0, genre = 0;
  size_t count = 0;
  // Compares every member, so a field added here is compared at once, but ReadProperties must also
  // fill it and PrintTo must show it.
  bool operator==(const Reads&) const = default;
};

void PrintText(const std::optional<OleString>& text, std::ostream* out) {
  if (!text) {
    *out << "none";
    return;
  }
  *out << '"';
  for (OLECHAR unit : *text)
    if (unit >= 0x20 && unit < 0x7F)
      *out << static_cast<char>(unit);
    else
      *out << "\\u" << std::hex << static_cast<unsigned>(unit) << std::dec;
  *out << '"';
}

// What a failure shows of the reads.
void PrintTo(const Reads& reads, std::ostream* out) {
  for (const std::optional<OleString>* text : {&reads.title, &reads.artist, &reads.album, &reads.year, &reads.comment,
                                               &reads.nextComment, &reads.titleAgain}) {
    PrintText(*text, out);
    *out << ' ';
  }
  *out << reads.track << ' ' << reads.genre << ' ' << reads.count;
}

// The order of the calls is part of the test. Comment searches carry a position from one to the
// next, so both sides of a comparison must read through this same function.
Reads ReadProperties(TagDocument& document) {
  Reads reads;
  reads.title = document.Title();
  reads.artist = document.Artist();
  reads.album = document.Album();
  reads.year = document.Year();
  reads.comment = document.Comment();
  reads.track = document.Track();
  reads.genre = document.Genre();
  reads.count = document.FrameCount();
  reads.nextComment = document.Comment();
  reads.titleAgain = document.Title();
  return reads;
}

// Walks positions from 0 until At gives null. At hands out the library's own frames, so calling
// this ends the wait for the library's parse; anything that checks the pending state must do so
// first.
std::vector<std::string> FrameIds(TagDocument& document) {
  std::vector<std::string> ids;
  for (long position = 0; ID3_Frame* frame = document.At(position); ++position)
    ids.push_back(document.TextIdOf(*frame));
  return ids;
}

struct TagCase {
  // Also becomes the test's name once all but letters and digits are dropped, so names must differ
  // in more than spaces and punctuation.
  const char* name;
  // Empty bytes, here or for the ID3v1 record, mean the file has no such tag.
  Bytes id3v2;
  Bytes id3v1;
  bool tableAnswers;  // the table answers all the reads, the library's parse still to come
};

Tag Version(int major) { return Tag(major); }

// Builds the whole list anew on each call. The tests know a case only by its index, so the list
// must come out the same, in the same order, every time.
std::vector<TagCase> Cases() {
  // The texts differ from those of the ID3v2 tags, so a read shows which of the two tags it came
  // from.
  const Id3v1 record{"V1 title", "V1 artist", "V1 album", "1999", "V1 comment", 3, 17};
  // The text is filled up with spaces to 48 bytes and placed directly before the ID3v1 record.
  Bytes musicMatchFooter = textBytes("Brava Software Inc.             3.00");
  musicMatchFooter.resize(48, ' ');
  // One frame for each of the seven properties, followed by padding, with the same content for
  // either version, so that a single case exercises every read.
  auto plain = [](int major) {
    return Version(major)
        .add(textFrame("TIT2", "Title"))
        .add(textFrame("TPE1", "Artist"))
        .add(textFrame("TALB", "Album"))
        .add(textFrame("TYER", "2001"))
        .add(commentFrame(Encoding::Latin1, "eng", "", "A comment"))
        .add(textFrame("TRCK", "5/12"))
        .add(textFrame("TCON", "(17)"))
        .padding(128)
        .build();
  };
  // False in the last column does not mean the reads may differ, only that the library has to
  // parse before they are complete; the values must agree in every case. Handmade text frames
  // begin with the encoding byte: in {1, 0xFF, 0xFE, 'S', 0, 'o'} 1 is UTF-16, the next two bytes
  // are the byte order mark, 'S' and 0 make one unit, and 'o' is half a unit left over. The title
  // "One\0Two" is given its length of 7, since a plain C string would end at the zero and lose the
  // second item.
  std::vector<TagCase> cases = {
      {"plain ID3v2.3", plain(3), {}, true},
      {"plain ID3v2.4", plain(4), {}, true},
      {"ID3v2.2", Version(2).add(textFrame("TT2", "Title")).add(textFrame("TP1", "Artist")).build(), {}, false},
      {"Latin-1 beyond ASCII",
       Version(3).add(textFrame("TIT2", "Caf\xc3\xa9")).add(textFrame("TPE2", "Band \xc3\xa4")).build(),
       {},
       true},
      {"UTF-16 with a little-endian mark",
       Version(3).add(textFrame("TIT2", "Title \xc3\xa9", Encoding::Utf16)).add(textFrame("TALB", "Album")).build(),
       {},
       true},
      {"UTF-16 with a big-endian mark",
       Version(3).add(textFrame("TIT2", "Title", Encoding::Utf16, Bom::BigEndian)).build(),
       {},
       true},
      {"UTF-16 without a mark", Version(3).add(Frame("TIT2", Bytes{1, 'S', 0, 'o', 0})).build(), {}, true},
      {"UTF-16 with two marks",
       Version(3).add(Frame("TIT2", Bytes{1, 0xFF, 0xFE, 0xFF, 0xFE, 'S', 0})).build(),
       {},
       true},
      {"UTF-16 whose second mark reverses it",
       Version(4).add(Frame("TPE1", Bytes{1, 0xFF, 0xFE, 0xFE, 0xFF, 'S', 0})).build(),
       {},
       true},
      {"UTF-16 with an odd last byte",
       Version(3).add(Frame("TALB", Bytes{1, 0xFF, 0xFE, 'S', 0, 'o'})).build(),
       {},
       true},
      {"UTF-16 of a mark alone", Version(3).add(Frame("TIT2", Bytes{1, 0xFF, 0xFE})).build(), {}, true},
      {"UTF-16 with a second item",
       Version(4).add(Frame("TIT2", Bytes{1, 0xFF, 0xFE, 'S', 0, 0, 0, 0xFF, 0xFE, 'T', 0})).build(),
       {},
       true},
      {"UTF-16BE in ID3v2.4", Version(4).add(textFrame("TIT2", "Title", Encoding::Utf16BE)).build(), {}, false},
      {"UTF-8 in ID3v2.4", Version(4).add(textFrame("TIT2", "Titl\xc3\xa9", Encoding::Utf8)).build(), {}, true},
      {"UTF-8 with a mark", Version(4).add(Frame("TIT2", Bytes{3, 0xEF, 0xBB, 0xBF, 'S'})).build(), {}, true},
      {"UTF-8 that is not",
       Version(4).add(Frame("TIT2", Bytes{3, 'S', 0xC3, 'x'})).add(Frame("TALB", Bytes{3, 0xC3})).build(),
       {},
       true},
      {"UTF-8 beyond the plane",
       Version(4).add(Frame("TIT2", Bytes{3, 0xF0, 0x9F, 0x8E, 0xB5, 0, 'x'})).build(),
       {},
       true},
      {"UTF-8 comments with and without a description",
       Version(4)
           .add(commentFrame(Encoding::Utf8, "eng", "iTunNORM", " 0000 0001"))
           .add(commentFrame(Encoding::Utf8, "eng", "", "Plain \xc3\xa9"))
           .build(),
       {},
       true},
      {"an empty UTF-8 comment",
       Version(4)
           .add(commentFrame(Encoding::Utf8, "eng", "", "Plain"))
           .add(commentFrame(Encoding::Utf8, "eng", "", ""))
           .build(),
       {},
       false},
      {"an empty UTF-16 comment without a mark",
       Version(3)
           .add(commentFrame(Encoding::Latin1, "eng", "", "Plain"))
           .add(Frame("COMM", Bytes{1, 'e', 'n', 'g', 0, 0}))
           .build(),
       {},
       false},
      {"UTF-16 comments with and without a description",
       Version(3)
           .add(commentFrame(Encoding::Utf16, "eng", "iTunNORM", " 0000 0001"))
           .add(commentFrame(Encoding::Utf16, "eng", "", "Plain \xc3\xa9", Bom::BigEndian))
           .build(),
       {},
       true},
      {"a UTF-16 comment whose text has no mark",
       Version(3).add(Frame("COMM", Bytes{1, 'e', 'n', 'g', 0xFF, 0xFE, 0, 0, 'S', 0})).build(),
       {},
       false},
      {"a UTF-16 comment whose description has no end",
       Version(3).add(Frame("COMM", Bytes{1, 'e', 'n', 'g', 0xFF, 0xFE, 'S', 0})).build(),
       {},
       false},
      {"comments with and without a description",
       Version(3)
           .add(commentFrame(Encoding::Latin1, "eng", "iTunNORM", " 0000 0001"))
           .add(commentFrame(Encoding::Latin1, "eng", "", "First"))
           .add(commentFrame(Encoding::Latin1, "deu", "", "Second"))
           .build(),
       {},
       true},
      {"only described comments",
       Version(3)
           .add(commentFrame(Encoding::Latin1, "eng", "iTunNORM", " 0000 0001"))
           .add(commentFrame(Encoding::Latin1, "eng", "note", "described"))
           .build(),
       {},
       true},
      {"an empty comment before a comment",
       Version(3)
           .add(commentFrame(Encoding::Latin1, "eng", "", ""))
           .add(commentFrame(Encoding::Latin1, "eng", "", "Second"))
           .build(),
       {},
       true},
      {"a UTF-16 comment among Latin-1 ones",
       Version(3)
           .add(commentFrame(Encoding::Latin1, "eng", "", "Latin"))
           .add(commentFrame(Encoding::Utf16, "eng", "", "Wide"))
           .build(),
       {},
       true},
      {"a recording time and no year", Version(4).add(textFrame("TDRC", "2004-05-06")).build(), {}, true},
      {"a UTF-16 recording time", Version(4).add(textFrame("TDRC", "2004T10", Encoding::Utf16)).build(), {}, true},
      {"a UTF-8 recording time", Version(4).add(textFrame("TDRC", "1997", Encoding::Utf8)).build(), {}, true},
      {"a recording time in ID3v2.3",
       Version(3).add(textFrame("TDRC", "1999-01")).add(textFrame("TIT2", "T")).build(),
       {},
       true},
      {"a UTF-16BE recording time", Version(4).add(textFrame("TDRC", "2004", Encoding::Utf16BE)).build(), {}, false},
      {"a year and a recording time",
       Version(4).add(textFrame("TDRC", "2004-05-06")).add(textFrame("TYER", "2003")).build(),
       {},
       true},
      {"a genre by name", Version(3).add(textFrame("TCON", "Rock")).build(), {}, true},
      {"a genre by number and name", Version(3).add(textFrame("TCON", "(17)Rock")).build(), {}, true},
      {"a genre named nowhere", Version(3).add(textFrame("TCON", "Nowhere")).build(), {}, true},
      {"a track without a number", Version(3).add(textFrame("TRCK", "side A")).build(), {}, true},
      {"duplicate titles and artists",
       Version(3)
           .add(textFrame("TIT2", "First"))
           .add(textFrame("TPE2", "Band"))
           .add(textFrame("TIT2", "Second"))
           .add(textFrame("TPE1", "Lead"))
           .build(),
       {},
       true},
      {"empty text frames",
       Version(3).add(textFrame("TIT2", "")).add(Frame("TALB", {0})).add(textFrame("TYER", "")).build(),
       {},
       true},
      {"text with a second item", Version(4).add(textFrame("TIT2", std::string("One\0Two", 7))).build(), {}, true},
      {"frames the properties do not read",
       Version(3)
           .add(popularimeterFrame("a@b.c", 200, 7))
           .add(pictureFrame("image/png", 3, "cover", Bytes(300, 0x42)))
           .add(userTextFrame(Encoding::Latin1, "LastPlayed", "1.5"))
           .add(textFrame("TIT2", "Title"))
           .build(),
       {},
       false},  // a popularimeter is no frame the library is known to keep: its parse decides
      {"frames no version defines",
       Version(3)
           .add(Frame("XYZ1", textBytes("data")))
           .add(Frame("TXYZ", Bytes{0, 'a'}))
           .add(textFrame("TIT2", "T"))
           .build(),
       {},
       false},  // nor is a frame of an ID no version defines
      {"ID3v2.4 frames the tag library does not define",
       Version(4)
           .add(textFrame("TSOP", "Sort"))
           .add(textFrame("TDOR", "1990"))
           .add(textFrame("TIPL", "a"))
           .add(textFrame("TALB", "A"))
           .build(),
       {},
       true},
      {"an unsynchronised ID3v2.3 tag",
       Version(3)
           .add(textFrame("TIT2", "Title"))
           .add(pictureFrame("image/png", 3, "", Bytes{0xFF, 0xE0, 0xFF}))
           .unsynchronise()
           .build(),
       {},
       false},
      {"an unsynchronised ID3v2.4 frame",
       Version(4).add(textFrame("TIT2", "Title").unsynchronised()).build(),
       {},
       false},
      {"a compressed frame",
       Version(3).add(textFrame("TIT2", "Title").compressed()).add(textFrame("TALB", "Album")).build(),
       {},
       false},
      {"an encrypted frame", Version(3).add(textFrame("TIT2", "Title").encrypted()).build(), {}, false},
      {"an extended header", Version(3).add(textFrame("TIT2", "Title")).extendedHeader().build(), {}, false},
      {"ID3v1 only", {}, id3v1(record), false},
      {"a MusicMatch footer before the record", plain(3), concat({musicMatchFooter, id3v1(record)}), false},
      {"both tags", Version(3).add(textFrame("TIT2", "Title")).build(), id3v1(record), true},
      {"both tags, the ID3v2 tag of every kind", plain(3), id3v1(record), true},
      {"both tags, ID3v2.4 with a recording time",
       Version(4).add(textFrame("TDRC", "2004")).add(textFrame("TCOM", "Composer")).add(textFrame("TIT2", "T")).build(),
       id3v1(record), true},
      {"both tags, a comment with a description",
       Version(3).add(commentFrame(Encoding::Latin1, "eng", "note", "described")).build(), id3v1(record), true},
      {"both tags, the library's comment of a record",
       Version(3).add(commentFrame(Encoding::Latin1, "eng", "ID3v1 Comment", "kept")).build(), id3v1(record), true},
      {"both tags, a UTF-16 comment described as the record's",
       Version(3).add(commentFrame(Encoding::Utf16, "eng", "ID3v1 Comment", "wide")).build(), id3v1(record), true},
      {"both tags, a record of a title alone", Version(3).add(textFrame("TALB", "Album")).build(),
       id3v1(Id3v1{"Only a title", "", "", "", "", std::nullopt, 255}), true},
      {"no tag", {}, {}, false},
  };
  return cases;
}

// LinksReadLockFree is already a testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class FrameTableReads : public LinksReadLockFree, public ::testing::WithParamInterface<size_t> {};

TEST_P(FrameTableReads, AreTheReadsOfTheLibrarysFrames) {
  // The parameter is an index, which tells little in a failure, so the trace adds the case's name.
  const TagCase tagCase = Cases()[GetParam()];
  SCOPED_TRACE(tagCase.name);
  TempDir dir;
  const std::string path = dir.File("case.mp3");
  // The parts go in the order tag, audio, an unused part, ID3v1 record.
  ASSERT_TRUE(writeFile(path, assembleFile({tagCase.id3v2, mpegFrames(4), {}, tagCase.id3v1})));

  TagFile lazy;
  lazy.Link(path);
  // The properties are read before anything else touches the document, so that the table gets the
  // chance to answer them.
  const Reads lazyReads = ReadProperties(lazy.Document());
  // Must come between the property reads and FrameIds. It shows that the reads alone did not start
  // the parse where the table suffices, and that they did where it does not.
  EXPECT_EQ(lazy.Document().LibraryFramesPending(), tagCase.tableAnswers);
  const std::vector<std::string> lazyIds = FrameIds(lazy.Document());
  // Holds for every case: once frames have been handed out, the library's parse is done.
  EXPECT_FALSE(lazy.Document().LibraryFramesPending());

  TagFile parsed;
  parsed.Link(path);
  // Asking for the library's tag forces the parse, so every read that follows comes from the
  // library's frames.
  parsed.Document().Tag();  // the library's frames first
  // Were the parse still pending, the comparison below would set the table's reads against
  // themselves.
  ASSERT_FALSE(parsed.Document().LibraryFramesPending());
  EXPECT_EQ(ReadProperties(parsed.Document()), lazyReads);
  EXPECT_EQ(FrameIds(parsed.Document()), lazyIds);
  // The count was taken before the IDs, in many cases from the table, while the IDs come from the
  // library's frames, so this ties the one to the other.
  EXPECT_EQ(lazyReads.count, lazyIds.size());
  EXPECT_EQ(lazy.Kinds().v1, parsed.Kinds().v1);
  EXPECT_EQ(lazy.Kinds().v2, parsed.Kinds().v2);
  // Neither the reads nor the late parse may count as a change, or a host that only looked at a
  // tag would rewrite the file.
  EXPECT_FALSE(lazy.HasChanged());
}

// The range leaves out its end, so it covers exactly the indexes of the list, and a case added to
// the list is run without a change here.
INSTANTIATE_TEST_SUITE_P(Files, FrameTableReads, ::testing::Range<size_t>(0, Cases().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           std::string name;
                           // GoogleTest allows only letters, digits and underscores in these
                           // names: "plain ID3v2.3" becomes plainID3v23. The cast keeps a negative
                           // char out of isalnum, where it would be undefined.
                           for (char c : std::string(Cases()[info.param].name))
                             if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                           return name;
                         });

std::string WritePlain(const TempDir& dir) {
  const std::string path = dir.File("plain.mp3");
  // An EXPECT, because ASSERT macros return without a value and cannot be used in a function that
  // returns one. The later tests count on exactly these three frames.
  EXPECT_TRUE(writeFile(path, assembleFile({Version(3)
                                                .add(textFrame("TIT2", "Title"))
                                                .add(commentFrame(Encoding::Latin1, "eng", "", "A comment"))
                                                .add(textFrame("TALB", "Album"))
                                                .padding(64)
                                                .build(),
                                            mpegFrames(4),
                                            {},
                                            {}})));
  return path;
}

TEST_F(LinksReadLockFree, ASaveAfterReadsFromTheTableWritesNothing) {
  TempDir dir;
  const std::string path = WritePlain(dir);
  const std::vector<uint8_t> before = ReadBytes(path);
  TagFile tagFile;
  tagFile.Link(path);
  // The values are of no interest here; the call only makes the table answer a full set of reads.
  ReadProperties(tagFile.Document());
  // The save has to meet a parse that is still pending, which is the case under test.
  ASSERT_TRUE(tagFile.Document().LibraryFramesPending());
  EXPECT_FALSE(tagFile.HasChanged());
  // A save that does write also answers nullopt, as the next test shows, so only the comparison of
  // bytes proves that nothing was written.
  EXPECT_EQ(tagFile.SaveV2(), std::nullopt);
  EXPECT_EQ(ReadBytes(path), before);
}

TEST_F(LinksReadLockFree, APutAfterReadsFromTheTableChangesTheLibrarysFrames) {
  TempDir dir;
  const std::string path = WritePlain(dir);
  TagFile tagFile;
  tagFile.Link(path);
  // This read starts a comment search on the table before the put below brings in the library's
  // frames.
  EXPECT_EQ(tagFile.Document().Comment(), OleString(OLESTR("A comment")));
  ASSERT_TRUE(tagFile.Document().LibraryFramesPending());
  // A change has to be made in the library's frames, so the put runs the parse that was put off,
  // and the pending state ends with it.
  ASSERT_TRUE(tagFile.Document().SetTitle(OLESTR("New")).Succeeded());
  EXPECT_FALSE(tagFile.Document().LibraryFramesPending());
  EXPECT_TRUE(tagFile.HasChanged());
  EXPECT_EQ(tagFile.SaveV2(), std::nullopt);

  // A second object reads the file from disk, so the checks do not rest on what the first still
  // holds in memory.
  TagFile reread;
  reread.Link(path);
  EXPECT_EQ(reread.Document().Title(), OleString(OLESTR("New")));
  EXPECT_EQ(reread.Document().Album(), OleString(OLESTR("Album")));
  EXPECT_EQ(reread.Document().Comment(), OleString(OLESTR("A comment")));
  // Still three frames: the new title replaced the old one and was not added beside it.
  EXPECT_EQ(reread.Document().FrameCount(), 3u);
}

TEST_F(LinksReadLockFree, ASecondLinkAddsItsFramesToThoseOfTheFirst) {
  TempDir dir;
  const std::string path = WritePlain(dir);
  TagFile tagFile;
  tagFile.Link(path);
  // Nothing is cleared in between, so the three frames of the file are there twice and the count
  // is 6.
  tagFile.Link(path);
  EXPECT_EQ(tagFile.Document().FrameCount(), 6u);
  EXPECT_EQ(tagFile.Document().Title(), OleString(OLESTR("Title")));
}

// Each tag whose parse waits keeps its file open: a host holding many tags it only read
// keeps few descriptors, the later Links parsing at once.
TEST_F(LinksReadLockFree, ManyTagsThatWereOnlyReadKeepFewFilesOpen) {
  TempDir dir;
  const std::string path = WritePlain(dir);
  // Each entry of this Linux directory is one open descriptor of the process. The listing holds a
  // descriptor itself, but it does so in every call, so it cancels out when two counts are
  // compared.
  auto openFiles = [] {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
    return count;
  };
  const size_t before = openFiles();
  // Held by pointer, so the objects stay where they are while the vector grows.
  std::vector<std::unique_ptr<TagFile>> tags;
  // Far more tags than the 40 extra descriptors allowed below, so keeping one open for each tag
  // would fail the test.
  for (int i = 0; i < 200; ++i) {
    tags.push_back(std::make_unique<TagFile>());
    tags.back()->Link(path);
    EXPECT_EQ(tags.back()->Document().Title(), OleString(OLESTR("Title")));
  }
  // The first tag still waits for its parse and the last does not, so a limit was reached
  // somewhere between them. The test does not fix where.
  EXPECT_TRUE(tags.front()->Document().LibraryFramesPending());
  EXPECT_FALSE(tags.back()->Document().LibraryFramesPending());
  // 40 is a bound with room to spare, not the limit itself.
  EXPECT_LE(openFiles(), before + 40);
  tags.clear();
  // An exact match: destroying a tag whose parse never ran must close its file too.
  EXPECT_EQ(openFiles(), before);
}

}  // namespace
