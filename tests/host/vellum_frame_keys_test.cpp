// vellum set with keys for the frames people edit: four-character IDs and their names, user
// texts, comments, lyrics, URLs, number pairs, several values, covers and deletions, with
// mutagen (and eyeD3) as the referees of what the file then holds; dry runs and the ID3v1
// record kept in step.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "host/host_run.h"
#include "mp3gen.h"

namespace {
// Runs the vellum command on small generated MP3 files and then asks mutagen, through a Python
// script, what the files hold. The fixture registers the server and makes a directory before a
// test body starts; a test then builds its input with Tagged and Image, runs a command with
// RunVellum, and passes Python expressions to MutagenDisagrees, where an empty answer means that
// they held. Refusals and dry runs are checked another way: the bytes of the file are read before
// and after and must be equal. Files, script and report share dir_, so a name used twice in one
// test replaces the earlier file.
class VellumFrameKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    // The skip comes before the registration and leaves SetUp at once, so without mutagen neither
    // the registration nor the test body runs.
    if (std::system("/usr/bin/python3 -c 'import mutagen' 2>/dev/null") != 0) GTEST_SKIP() << "no mutagen";
    HostRun registered = RunVellum({"register", "--user"});
    ASSERT_EQ(registered.status, 0) << registered.err;
    dir_ = FreshDirectory("keys");
  }
  // An ID3v2.3 tag with a title and a track "5/12", and with `v1` an ID3v1 record.
  std::string Tagged(const std::string& name, bool v1 = false, std::vector<mp3gen::Frame> more = {}) const {
    // The extra frames follow these two, so in a tag from here TIT2 is frame 0, TRCK is frame 1
    // and the first added frame is frame 2. The import-data tests count on that numbering.
    mp3gen::Tag tag(3);
    tag.add(mp3gen::textFrame("TIT2", "Old")).add(mp3gen::textFrame("TRCK", "5/12"));
    for (mp3gen::Frame& frame : more) tag.add(std::move(frame));
    tag.padding(64);
    mp3gen::Id3v1 record;
    // Differs from the "Old" of TIT2, so a test can tell a record that was left alone from one
    // rewritten from the tag.
    record.title = "Old v1";
    const std::string path = dir_ + "/" + name;
    // The record is the last part of the file; empty bytes in its place give a file without one.
    mp3gen::writeFile(
        path,
        mp3gen::assembleFile({tag.build(), mp3gen::mpegFrames(3), {}, v1 ? mp3gen::id3v1(record) : mp3gen::Bytes{}}));
    return path;
  }
  // Each Python expression over the mutagen tags `t` of `path` that is not true.
  std::string MutagenDisagrees(const std::string& path, const std::vector<std::string>& checks) const {
    // The answer is the text of the checks that failed, one after another, or the empty string
    // when all held. An expression that raises, such as a lookup of a frame that is not there,
    // counts as failed.
    const std::string script = dir_ + "/checks.py";
    {
      // The stream lives in a block of its own so that it is closed, and the script is complete on
      // disk, before Python reads it.
      std::ofstream out(script);
      out << "import sys\nfrom mutagen.id3 import ID3\nt = ID3(sys.argv[1])\n";
      for (const std::string& check : checks)
        out << "try:\n    ok = bool(" << check << ")\nexcept Exception as e:\n    ok = False\n"
            << "if not ok: print(r\"\"\"" << check << "\"\"\")\n";
    }
    const std::string report = dir_ + "/report.txt";
    // Error output goes into the report too: if mutagen cannot load the file at all, the traceback
    // makes the answer non-empty and the comparison with "" fails. The paths stand in single
    // quotes, so they must not contain one.
    std::system(("/usr/bin/python3 '" + script + "' '" + path + "' > '" + report + "' 2>&1").c_str());
    return ReadText(report);
  }
  // Writes the bytes as they are and returns the path for use in a key. The tests give only a
  // signature and a few more bytes, so such a file need not decode as a picture.
  std::string Image(const std::string& name, const mp3gen::Bytes& bytes) const {
    const std::string path = dir_ + "/" + name;
    mp3gen::writeFile(path, bytes);
    return path;
  }
  // Set in SetUp after the registration has succeeded; it has no trailing slash, so each use adds
  // "/".
  std::string dir_;
};

// Mixes names, four-character IDs and keys with a description or language in one run. Names are
// matched without regard to case: "disc" here and "Disc" in the second run both reach TPOS.
TEST_F(VellumFrameKeys, TextFramesByIdOrNameAndTheDescribedFrames) {
  const std::string path = Tagged("song.mp3");
  HostRun run = RunVellum({"set", path, "AlbumArtist=Band", "disc=1/2", "TBPM=120", "Composer=Zo\xC3\xAB", "Grouping=G",
                           "Lyricist=L", "Conductor=C", "Publisher=P", "Copyright=2001 X", "ISRC=USXXX0100001",
                           "TXXX:CATALOGNUMBER=CAT-1", "COMM:note:deu=Hinweis", "Lyrics=la la", "Lyrics:fra=le le",
                           "WXXX:site=http://example.org/", "WOAR=http://artist.example/", "Track=3"});
  ASSERT_EQ(run.status, 0) << run.err;
  // Track=3 gives only the number, so the total of the old "5/12" stays and the frame becomes
  // "3/12". Lyrics without a language are stored under "eng", beside the "fra" ones. TIT2 was not
  // named and must keep its value.
  EXPECT_EQ(
      MutagenDisagrees(path, {"t['TPE2'].text == ['Band']", "t['TPOS'].text == ['1/2']", "t['TBPM'].text == ['120']",
                              "t['TCOM'].text == ['Zo\\u00eb']", "t['TIT1'].text == ['G']", "t['TEXT'].text == ['L']",
                              "t['TPE3'].text == ['C']", "t['TPUB'].text == ['P']", "t['TCOP'].text == ['2001 X']",
                              "t['TSRC'].text == ['USXXX0100001']", "t['TXXX:CATALOGNUMBER'].text == ['CAT-1']",
                              "t['COMM:note:deu'].text == ['Hinweis']", "t['USLT::eng'].text == 'la la'",
                              "t['USLT::fra'].text == 'le le'", "t['WXXX:site'].url == 'http://example.org/'",
                              "t.getall('WOAR')[0].url == 'http://artist.example/'", "t['TRCK'].text == ['3/12']",
                              "t['TIT2'].text == ['Old']"}),
      "");
  // Again: the same frames are replaced, not added; Track=N/M sets the total too.
  run =
      RunVellum({"set", path, "TXXX:CATALOGNUMBER=CAT-2", "COMM:note:deu=Neu", "Lyrics=again", "Track=4/9", "Disc=2"});
  ASSERT_EQ(run.status, 0) << run.err;
  // Description and language are part of what identifies a frame. TXXX and COMM stay at one frame
  // each because theirs match, while USLT stays at two: "eng" is replaced and "fra" is left.
  // Disc=2 over "1/2" keeps the total and gives "2/2".
  EXPECT_EQ(MutagenDisagrees(path, {"t['TXXX:CATALOGNUMBER'].text == ['CAT-2']", "len(t.getall('TXXX')) == 1",
                                    "t['COMM:note:deu'].text == ['Neu']", "len(t.getall('COMM')) == 1",
                                    "t['USLT::eng'].text == 'again'", "len(t.getall('USLT')) == 2",
                                    "t['TRCK'].text == ['4/9']", "t['TPOS'].text == ['2/2']"}),
            "");
  // eyeD3 reads the same.
  const std::string eyed3 = dir_ + "/eyed3.txt";
  // A second reader, but an optional one: when the eyeD3 command is absent or fails, these checks
  // are passed over and the test rests on mutagen alone.
  if (std::system(("eyeD3 --no-color '" + path + "' > '" + eyed3 + "' 2>&1").c_str()) == 0) {
    const std::string shown = ReadText(eyed3);
    EXPECT_TRUE(Contains(shown, "track: 4/9")) << shown;
    EXPECT_TRUE(Contains(shown, "CATALOGNUMBER")) << shown;
  }
}

TEST_F(VellumFrameKeys, AKeyGivenTwiceAddsAValue) {
  const std::string path = Tagged("several.mp3");
  HostRun run = RunVellum({"set", path, "Genre=Rock", "Genre=Jazz"});
  ASSERT_EQ(run.status, 0) << run.err;
  // The second Genre joins the first instead of overriding it, and the order of the arguments is
  // kept.
  EXPECT_EQ(MutagenDisagrees(path, {"t['TCON'].genres == ['Rock', 'Jazz']"}), "");
  // Several values of a text frame are written as its text items.
  run = RunVellum({"set", path, "Artist=A", "Artist=B", "Composer=C", "TCOM=D"});
  ASSERT_EQ(run.status, 0) << run.err;
  // Composer and TCOM are two spellings of one key, so their values are gathered into a single
  // frame: C, then D.
  EXPECT_EQ(MutagenDisagrees(path, {"t['TPE1'].text == ['A', 'B']", "t['TCOM'].text == ['C', 'D']"}), "");
  const std::string before = ReadText(path);
  // A key that holds one value refuses a second.
  run = RunVellum({"set", path, "Year=2001", "Year=2002"});
  // Status 2 stands for arguments that are refused as such. Status 1, seen in later tests, is for
  // a valid command that could not be carried out on a file.
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(ReadText(path), before);
}

TEST_F(VellumFrameKeys, CoversByTypeWithTheMimeTypeOfTheirBytes) {
  const std::string path = Tagged("covers.mp3");
  // The lengths matter below: this picture has 11 bytes and the JPEG 6, which the check compares
  // with the data mutagen finds. Only the leading bytes tell the formats apart.
  const std::string png = Image("front.png", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 1, 2, 3});
  const std::string jpeg = Image("back.jpg", {0xFF, 0xD8, 0xFF, 0xE0, 9, 9});
  HostRun run = RunVellum({"set", path, "Cover=" + png, "Cover:back-cover=" + jpeg, "Cover:8=" + png});
  ASSERT_EQ(run.status, 0) << run.err;
  // A bare Cover means the front cover, type 3; back-cover is the name of type 4; a number such as
  // 8 is taken as the type itself. Three types give three frames.
  EXPECT_EQ(MutagenDisagrees(path, {"len(t.getall('APIC')) == 3",
                                    "[(a.type, a.mime, len(a.data)) for a in t.getall('APIC')] == "
                                    "[(3, 'image/png', 11), (4, 'image/jpeg', 6), (8, 'image/png', 11)]"}),
            "");
  // A new front cover replaces the old one.
  run = RunVellum({"set", path, "Cover:front=" + jpeg});
  ASSERT_EQ(run.status, 0) << run.err;
  // The type decides what is replaced: the total stays at three, and the only type 3 picture now
  // has the MIME type of the new bytes, not the old image/png.
  EXPECT_EQ(
      MutagenDisagrees(path, {"len(t.getall('APIC')) == 3",
                              "[(a.type, a.mime) for a in t.getall('APIC') if a.type == 3] == [(3, 'image/jpeg')]"}),
      "");
  // What is not an image is refused before anything is written.
  const std::string before = ReadText(path);
  // Image writes notes.txt while the arguments are being built, so the file exists when vellum
  // runs and the refusal is about its content, not a missing file.
  run = RunVellum({"set", path, "Cover=" + Image("notes.txt", {'n', 'o'})});
  EXPECT_EQ(run.status, 2);
  EXPECT_TRUE(Contains(run.err, "is not an image")) << run.err;
  EXPECT_EQ(ReadText(path), before);
}

// The tag gets two comments, two private frames and two user texts, so that removing by ID can be
// told from removing by ID and description.
TEST_F(VellumFrameKeys, DeleteRemovesEveryFrameOfTheIdsNamed) {
  const std::string path = Tagged("delete.mp3", false,
                                  {mp3gen::commentFrame(mp3gen::Encoding::Latin1, "eng", "", "one"),
                                   mp3gen::commentFrame(mp3gen::Encoding::Latin1, "eng", "iTunNORM", "two"),
                                   mp3gen::Frame("PRIV", {'o', 'w', 'n', 0, 1}), mp3gen::Frame("PRIV", {'x', 0, 2}),
                                   mp3gen::userTextFrame(mp3gen::Encoding::Latin1, "CATALOGNUMBER", "c"),
                                   mp3gen::userTextFrame(mp3gen::Encoding::Latin1, "MOOD", "calm")});
  // COMM takes both comments whatever their description, but TXXX:CATALOGNUMBER takes only the
  // user text so described and leaves MOOD. The option is given both with "=" and as two
  // arguments, and its lists add up.
  HostRun run = RunVellum({"set", path, "--delete=COMM,PRIV", "--delete", "TXXX:CATALOGNUMBER"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(MutagenDisagrees(path, {"t.getall('COMM') == []", "t.getall('PRIV') == []",
                                    "list(t.keys()) == ['TIT2', 'TRCK', 'TXXX:MOOD']"}),
            "");
  // Nothing left to remove is no failure.
  run = RunVellum({"set", path, "--delete=COMM"});
  EXPECT_EQ(run.status, 0) << run.err;
  // Unknown IDs are refused.
  run = RunVellum({"set", path, "--delete=NOPE"});
  EXPECT_EQ(run.status, 2);
}

TEST_F(VellumFrameKeys, ARefusedKeyLeavesEveryFileUnchanged) {
  const std::string a = Tagged("a.mp3"), b = Tagged("b.mp3");
  // One snapshot serves both files, since Tagged makes the same bytes for the same arguments.
  const std::string before = ReadText(a);
  struct Case {
    const char* key;
    // A fragment of the expected error, not the whole text.
    const char* message;
  } cases[] = {
      {"TSO2=x", "no frame ID"},       {"PRIV=x", "not a text, URL"},           {"Nope=1", "unknown key"},
      {"Disc=one", "is not a number"}, {"Cover:sideways=x", "no picture type"}, {"Lyrics:english=x", "three letters"},
  };
  for (const Case& c : cases) {
    // Title=Changed is valid and comes before the bad key, and two files are named. A command that
    // wrote as it went along would have changed at least the first file by the time it met the
    // refusal.
    HostRun run = RunVellum({"set", a, b, "Title=Changed", c.key});
    EXPECT_EQ(run.status, 2) << c.key;
    EXPECT_TRUE(Contains(run.err, c.message)) << c.key << ": " << run.err;
    EXPECT_EQ(ReadText(a), before) << c.key;
    EXPECT_EQ(ReadText(b), before) << c.key;
  }
}

TEST_F(VellumFrameKeys, ADryRunSaysWhatWouldChangeAndWritesNothing) {
  // The comment gives --delete something to count, and the ID3v1 record brings out the last line
  // of the report.
  const std::string path = Tagged("dry.mp3", true, {mp3gen::commentFrame(mp3gen::Encoding::Latin1, "eng", "", "c")});
  const std::string before = ReadText(path);
  HostRun run = RunVellum({"set", "-n", path, "Title=New", "TXXX:MOOD=calm", "--delete=COMM"});
  ASSERT_EQ(run.status, 0) << run.err;
  // The whole output is compared, so the order counts too: the deletion is listed first although
  // --delete is the last argument. A property without an old value shows (none).
  EXPECT_EQ(run.out,
            path +
                "\n  delete: 1 frame\n  Title: \"Old\" -> \"New\"\n  TXXX:MOOD: (none) -> \"calm\"\n"
                "  ID3v2 tag: would be saved as ID3v2.3\n  ID3v1 record: would be rewritten from the properties\n");
  EXPECT_EQ(ReadText(path), before);
}

TEST_F(VellumFrameKeys, CoversAreWrittenOutByTypeAndImportDataFollowsTheMimeType) {
  const std::string path = Tagged("pictures.mp3");
  const std::string png = Image("p.png", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 7});
  const std::string jpeg = Image("j.jpg", {0xFF, 0xD8, 0xFF, 0xE1, 5});
  ASSERT_EQ(RunVellum({"set", path, "Cover=" + png, "Cover:back=" + jpeg}).status, 0);
  const std::string out = FreshDirectory("keys/out");
  HostRun run = RunVellum({"covers", path, "--to", out});
  ASSERT_EQ(run.status, 0) << run.err;
  // A name is made of the song's name without .mp3, the name of the picture type and an extension
  // that suits the MIME type. The paths are printed in the order the covers were set.
  EXPECT_EQ(run.out, out + "/pictures.front-cover.png\n" + out + "/pictures.back-cover.jpg\n");
  EXPECT_EQ(ReadText(out + "/pictures.back-cover.jpg"), ReadText(jpeg));
  // Never over a file that is there.
  run = RunVellum({"covers", path, "--to=" + out});
  // Both names are taken by the first run, so the same command now fails with status 1.
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(Contains(run.err, "exists")) << run.err;
  // New data for the front cover brings its MIME type along.
  ASSERT_EQ(RunVellum({"import-data", path, "2", "4", jpeg}).status, 0);
  // Frame 2 is the front cover, after TIT2 and TRCK, and field 4 is its picture data. Only its
  // MIME type had to change, from image/png to image/jpeg; the back cover was a JPEG already.
  EXPECT_EQ(MutagenDisagrees(
                path, {"[(a.type, a.mime) for a in t.getall('APIC')] == [(3, 'image/jpeg'), (4, 'image/jpeg')]"}),
            "");
}

TEST_F(VellumFrameKeys, ImportDataDryRunPrintsTheChangeAndLeavesTheFileAsItWas) {
  const std::string path = Tagged("dry-import.mp3");
  // This picture has 9 bytes and the next one 6, which are the two sizes the dry run must print.
  const std::string png = Image("d.png", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 7});
  const std::string jpeg = Image("d.jpg", {0xFF, 0xD8, 0xFF, 0xE1, 5, 6});
  ASSERT_EQ(RunVellum({"set", path, "Cover=" + png}).status, 0);
  const std::string before = ReadText(path);
  for (const char* option : {"-n", "--dry-run"}) {
    HostRun run = RunVellum({"import-data", option, path, "2", "4", jpeg});
    ASSERT_EQ(run.status, 0) << run.err;
    // Besides the size, the report has a line for the MIME type, since the data changes from PNG
    // to JPEG and the real import would change both.
    EXPECT_EQ(run.out, path + "\n  frame 2 field 4: 9 bytes -> 6 bytes from " + jpeg +
                           "\n  frame 2 MIME type: -> image/jpeg\n  ID3v2 tag: would be saved\n");
    EXPECT_EQ(ReadText(path), before);
  }
  // Bad operands are refused as without the option.
  EXPECT_EQ(RunVellum({"import-data", "-n", path, "9", "4", jpeg}).status, 1);
  // The tag has frames 0 to 2. Frame 9 is a proper number that this file cannot satisfy, hence
  // status 1 above, while "two" is no number at all and is refused with 2.
  EXPECT_EQ(RunVellum({"import-data", "-n", path, "two", "4", jpeg}).status, 2);
}

TEST_F(VellumFrameKeys, FramesListsIdsConstantsKeysAndNames) {
  // A line holds the ID, the constant, the key for set and the name, with "-" where there is none:
  // PRIV has no key and TSO2 no constant. The TDRC and TSO2 entries stop before the name, so that
  // part is not checked.
  HostRun run = RunVellum({"frames"});
  ASSERT_EQ(run.status, 0) << run.err;
  for (const char* line : {"TPE2  ID3_BAND                  AlbumArtist         Band/orchestra/accompaniment\n",
                           "TXXX  ID3_USERTEXT              TXXX:DESC           User defined text information\n",
                           "TDRC  ID3_RECORDINGTIME         RecordingTime       ",
                           "PRIV  ID3_PRIVATE               -                   Private frame\n",
                           "TSO2  -                         AlbumArtistSort     "})
    EXPECT_TRUE(Contains(run.out, line)) << line << "\n" << run.out;
}

// The title of the ID3v1 record at the end of the file, or "(none)".
std::string Id3v1Title(const std::string& path) {
  const std::string bytes = ReadText(path);
  // An ID3v1 record is exactly the last 128 bytes and starts with "TAG". The size must be tested
  // first: on a shorter file the unsigned subtraction would wrap around and compare would throw.
  if (bytes.size() < 128 || bytes.compare(bytes.size() - 128, 3, "TAG") != 0) return "(none)";
  // The title is the 30 bytes after the three of the marker, hence 128 - 3 = 125 from the end.
  const std::string title = bytes.substr(bytes.size() - 125, 30);
  // Shorter titles end at the first zero byte. One that fills all 30 has none, and then find
  // returns npos and the whole field is kept.
  return title.substr(0, title.find('\0'));
}

TEST_F(VellumFrameKeys, AnId3v1RecordIsKeptInStepAndNoneIsAdded) {
  const std::string with = Tagged("with.mp3", true), without = Tagged("without.mp3"), kept = Tagged("kept.mp3", true);
  // The key stands before the files here and after them elsewhere; vellum accepts either order.
  // One run covers a file with a record and one without.
  ASSERT_EQ(RunVellum({"set", "Title=New", with, without}).status, 0);
  EXPECT_EQ(Id3v1Title(with), "New");
  EXPECT_EQ(Id3v1Title(without), "(none)");
  // An edit that changes nothing writes nothing, the record included.
  const std::string unchanged = ReadText(with);
  // These tags hold no PRIV frame, so the deletion has nothing to do and the command still
  // succeeds.
  ASSERT_EQ(RunVellum({"set", "--delete=PRIV", with}).status, 0);
  EXPECT_EQ(ReadText(with), unchanged);
  ASSERT_EQ(RunVellum({"set", "--no-v1", kept, "Title=New"}).status, 0);
  // With --no-v1 the two tags part ways on purpose: the record keeps its old title while TIT2,
  // checked next, has the new one.
  EXPECT_EQ(Id3v1Title(kept), "Old v1");
  EXPECT_EQ(MutagenDisagrees(kept, {"t['TIT2'].text == ['New']"}), "");
}
}  // namespace

namespace {
TEST_F(VellumFrameKeys, CopyPutsEveryFrameOfTheSourceIntoEachTargetInItsVersion) {
  if (std::system("/usr/bin/python3 -c 'import mutagen' 2>/dev/null") != 0) GTEST_SKIP() << "no mutagen";
  // Two frames from Tagged and the five added make the seven that the dry run below reports.
  const std::string source =
      Tagged("source.mp3", false,
             {mp3gen::textFrame("TPE1", "Zo\xC3\xAB", mp3gen::Encoding::Utf16),
              mp3gen::userTextFrame(mp3gen::Encoding::Latin1, "MOOD", "calm"),
              mp3gen::commentFrame(mp3gen::Encoding::Latin1, "eng", "", "from the source"),
              mp3gen::pictureFrame("image/png", 3, "", {1, 2, 3}), mp3gen::Frame("PRIV", {'o', 0, 9, 8})});
  // An ID3v2.4 target with a frame of its own, one the copy replaces and its audio.
  mp3gen::Tag tag(4);
  // TIT2 is in the source as well and must be replaced; TPUB is not and must survive.
  tag.add(mp3gen::textFrame("TIT2", "Target")).add(mp3gen::textFrame("TPUB", "Kept")).padding(512);
  const mp3gen::Bytes audio = mp3gen::mpegFrames(4, 0x5A);
  const std::string target = dir_ + "/target.mp3";
  mp3gen::writeFile(target, mp3gen::assembleFile({tag.build(), audio, {}, {}}));
  HostRun run = RunVellum({"copy", source, target});
  ASSERT_EQ(run.status, 0) << run.err;
  // The target stays ID3v2.4 although the source is ID3v2.3, so the frames are written in the
  // target's version. The UTF-16 artist must come out as the same characters, and the PRIV bytes
  // 'o', 0, 9, 8 as owner "o" with data 9, 8.
  EXPECT_EQ(MutagenDisagrees(target, {"t.version[1] == 4", "t['TIT2'].text == ['Old']", "t['TPUB'].text == ['Kept']",
                                      "t['TPE1'].text == ['Zo\\u00eb']", "t['TRCK'].text == ['5/12']",
                                      "t['TXXX:MOOD'].text == ['calm']", "t['COMM::eng'].text == ['from the source']",
                                      "t.getall('APIC')[0].data == bytes([1, 2, 3])",
                                      "t.getall('PRIV')[0].owner == 'o' and t.getall('PRIV')[0].data == bytes([9, 8])",
                                      "len(t.getall('TIT2')) == 1"}),
            "");
  const std::string bytes = ReadText(target);
  // The target has nothing after its audio, so the audio must be the tail of the file however much
  // the tag in front has grown.
  EXPECT_EQ(bytes.substr(bytes.size() - audio.size()), std::string(audio.begin(), audio.end())) << "audio untouched";
  // A dry run says what it would copy and writes nothing.
  const std::string other = Tagged("other.mp3");
  const std::string before = ReadText(other);
  run = RunVellum({"copy", "-n", source, other});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(Contains(run.out, "  copy: 7 frames from " + source + "\n")) << run.out;
  EXPECT_EQ(ReadText(other), before);
}
}  // namespace

namespace {
TEST_F(VellumFrameKeys, RenameNamesFilesAfterTheirTagsAndNeverOverwrites) {
  const std::string song = Tagged("song.mp3");
  // The slash in the artist cannot stand in a file name; the new name has "_" there, as AC_DC.
  ASSERT_EQ(RunVellum({"set", song, "Artist=AC/DC", "Title=Hells Bells", "TXXX:MOOD=loud"}).status, 0);
  const std::string other = Tagged("other.mp3");  // no artist
  HostRun run = RunVellum({"rename", "-n", "--format", "{track:02} - {artist} - {title} ({TXXX:MOOD})", song, other});
  // One file that cannot be named makes the status 1, but the other is still handled and its line
  // still printed.
  EXPECT_EQ(run.status, 1);
  // {track:02} takes the number of "5/12" without the total and pads it to two digits: 05. The
  // extension and the folder are those of the old file.
  EXPECT_EQ(run.out, song + " -> " + dir_ + "/05 - AC_DC - Hells Bells (loud).mp3\n");
  EXPECT_TRUE(Contains(run.err, "other.mp3: the tag has no value for {artist}; not renamed")) << run.err;
  EXPECT_EQ(ReadText(song).empty(), false) << "a dry run renames nothing";
  const std::string taken = dir_ + "/05 - AC_DC - Hells Bells (loud).mp3";
  // Puts a file of other content at the very name the dry run announced; the text "there" shows
  // afterwards whether it was overwritten.
  std::ofstream(taken) << "there";
  run = RunVellum({"rename", "--format={track:02} - {artist} - {title} ({TXXX:MOOD})", song});
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(Contains(run.err, "that file exists")) << run.err;
  EXPECT_EQ(ReadText(taken), "there");
  // With the obstacle gone the same command must succeed, which shows that the refusal left the
  // song at its old path.
  std::remove(taken.c_str());
  run = RunVellum({"rename", "--format={track:02} - {artist} - {title} ({TXXX:MOOD})", song});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(MutagenDisagrees(taken, {"t['TIT2'].text == ['Hells Bells']"}), "");
  // An unknown placeholder makes the format itself invalid, so the status is 2 and not the 1 of a
  // tag that lacks a value.
  EXPECT_EQ(RunVellum({"rename", "--format={nope}", taken}).status, 2);
}

TEST_F(VellumFrameKeys, FromNameSetsTheTagFromTheFileName) {
  const std::string path = Tagged("07 - Someone - A Song.mp3", true);
  HostRun run = RunVellum({"from-name", "--format", "{track} - {artist} - {title}", path});
  ASSERT_EQ(run.status, 0) << run.err;
  // The name gives track "07", stored as the number 7, and the total of the old "5/12" is kept:
  // "7/12".
  EXPECT_EQ(MutagenDisagrees(
                path, {"t['TPE1'].text == ['Someone']", "t['TIT2'].text == ['A Song']", "t['TRCK'].text == ['7/12']"}),
            "");
  const std::string bytes = ReadText(path);
  // Offset 125 from the end is the title field of the ID3v1 record, and "A Song" has six
  // characters.
  EXPECT_EQ(bytes.substr(bytes.size() - 125, 6), "A Song") << "the ID3v1 record in step";
  // Without " - " in the name there is nowhere to split it into track and title, so the file is
  // refused with status 1 and not partly filled in.
  const std::string odd = Tagged("no dashes here.mp3");
  const std::string before = ReadText(odd);
  run = RunVellum({"from-name", "--format", "{track} - {title}", odd});
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(Contains(run.err, "does not have the form")) << run.err;
  EXPECT_EQ(ReadText(odd), before);
}
}  // namespace

namespace {
TEST_F(VellumFrameKeys, ConvertSavesTheTagInTheVersionAskedOrSaysTheServerCannot) {
  const std::string path = Tagged("convert.mp3");
  const std::string before = ReadText(path);
  HostRun run = RunVellum({"convert", "--to", "2.4", path});
  // Either outcome passes, depending on whether the registered server can change the version. What
  // is fixed is that success reports and makes the change, and that failure gives the reason and
  // leaves the file as it was.
  if (run.status == 0) {
    EXPECT_EQ(run.out, path + ": ID3v2.3 -> ID3v2.4\n");
    EXPECT_EQ(MutagenDisagrees(path, {"t.version[1] == 4", "t['TIT2'].text == ['Old']"}), "");
  } else {
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(Contains(run.err, "this server has no TagVersion")) << run.err;
    EXPECT_EQ(ReadText(path), before);
  }
  // A file already in the version asked for is reported as such instead of as a conversion.
  EXPECT_EQ(RunVellum({"convert", "--to=2.3", Tagged("already.mp3")}).out, dir_ + "/already.mp3: already ID3v2.3\n");
  EXPECT_EQ(RunVellum({"convert", "--to", "2.5", path}).status, 2);
}
}  // namespace
