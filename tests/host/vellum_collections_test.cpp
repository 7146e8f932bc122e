// vellum over collections: many files per call, folders, JSON read back by Python's json
// and compared with mutagen, the four-character frame IDs, help and usage, one write per set.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/host_run.h"
#include "mp3gen.h"

namespace {
using mp3gen::Bytes;
using mp3gen::Encoding;

// Registers the server before each test, as the tests here run the program and not the classes
// behind it. A failed registration ends the test before its body, and the directory is fresh for
// each one.
class VellumCollections : public ::testing::Test {
 protected:
  void SetUp() override {
    HostRun registered = RunVellum({"register", "--user"});
    ASSERT_EQ(registered.status, 0) << registered.err;
    dir_ = FreshDirectory("files");
  }
  // Only joins the names; nothing is created, so the result can also stand for a file that must
  // not exist or a folder to be made.
  std::string File(const std::string& name) const { return dir_ + "/" + name; }
  std::string dir_;
};

// Eight bytes with a NUL and an FF among them, so a picture handled as text would be cut short or
// altered. The listing test expects this size.
Bytes Picture() { return {0x89, 'P', 'N', 'G', 0x00, 0xFF, 0x10, 0x20}; }

// A v2.3 tag with frames of every common kind, padding and an ID3v1 record.
std::string WriteRichFile(const std::string& path, const std::string& title) {
  // The order of the frames is relied on: the listing test expects TIT2 at position 0, TPE1 at 1
  // and so on to POPM at 6. The artist holds a character beyond the 16-bit range, which takes a
  // surrogate pair in UTF-16, and the ID3v1 title differs from the ID3v2 one.
  mp3gen::Tag tag(3);
  tag.add(mp3gen::textFrame("TIT2", title))
      .add(mp3gen::textFrame("TPE1", "Zo\xC3\xAB \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80", Encoding::Utf16))
      .add(mp3gen::textFrame("TRCK", "3/12"))
      .add(mp3gen::commentFrame(Encoding::Utf16, "eng", "", "a comment"))
      .add(mp3gen::userTextFrame(Encoding::Latin1, "mood", "calm"))
      .add(mp3gen::pictureFrame("image/png", 3, "cover", Picture()))
      .add(mp3gen::popularimeterFrame("a@b.c", 196, 7))
      .padding(256);
  mp3gen::Id3v1 v1;
  v1.title = "v1";
  mp3gen::writeFile(path, mp3gen::assembleFile({tag.build(), mp3gen::mpegFrames(5), {}, mp3gen::id3v1(v1)}));
  return path;
}

// Holds MPEG frames and nothing else, so a tag found in the file later was put there by the
// command under test.
std::string WriteUntaggedFile(const std::string& path) {
  mp3gen::writeFile(path, mp3gen::mpegFrames(5));
  return path;
}

// The failing file stands between good ones in most cases, so the run has to pass over it and go
// on. The folder with an .mp3 ending checks that the kind of the file counts and not its name.
TEST_F(VellumCollections, ManyFilesOneFailingTheOthersGoOn) {
  const std::string tagged = WriteRichFile(File("tagged.mp3"), "First");
  const std::string untagged = WriteUntaggedFile(File("untagged.mp3"));
  const std::string missing = File("missing.mp3");
  std::filesystem::create_directory(File("folder.mp3"));
  struct Case {
    std::vector<std::string> arguments;
    std::string failure;  // a part of standard error
  } cases[] = {
      {{"show", tagged, missing, untagged}, missing + ": No such file or directory"},
      {{"show", tagged, File("folder.mp3"), untagged}, File("folder.mp3") + ": not a regular file"},
      {{"save-v1", tagged, missing, untagged}, missing + ": No such file or directory"},
      {{"strip", tagged, missing, untagged, "--v1"}, missing + ": No such file or directory"},
      {{"set", tagged, missing, untagged, "Title=Both"}, missing + ": No such file or directory; nothing was changed"},
      // The untagged file has no picture: its expression fails, the other file's goes on.
      {{"call", untagged, tagged, "--", "FindFrame(ID3_PICTURE, False).ID"},
       untagged + ": FindFrame(ID3_PICTURE, False).ID: 'FindFrame' gave no object"},
  };
  // The cases run in order on the same files, and later checks build on that: save-v1 adds the
  // ID3v1 records, strip removes them, and set then gives both files the title Both.
  for (const Case& c : cases) {
    HostRun run = RunVellum(c.arguments);
    EXPECT_EQ(run.status, 1) << c.arguments[0] << ": " << run.err;
    EXPECT_TRUE(Contains(run.err, "vellum: " + c.failure)) << c.arguments[0] << ": " << run.err;
  }
  // What the runs did to the files that could be read.
  EXPECT_EQ(RunVellum({"call", tagged, "Title"}).out, "Both\n");
  // The file that had no tag must have got the title too, although it came after the one that
  // could not be opened.
  EXPECT_EQ(RunVellum({"call", untagged, "Title"}).out, "Both\n");
  // With more than one file each result has its path in front, while the single-file calls above
  // print the bare value. False for both shows that strip did its work past the failing file and
  // that set added no ID3v1 record.
  EXPECT_EQ(RunVellum({"call", tagged, untagged, "--", "HasV1Tag"}).out, tagged + ": False\n" + untagged + ": False\n");

  // One tag object serves every file: nothing of the first file's tag shows in the next.
  WriteRichFile(tagged, "First");
  // Both files are written again because the cases above changed them.
  WriteUntaggedFile(untagged);
  HostRun shown = RunVellum({"show", tagged, untagged, tagged});
  EXPECT_EQ(shown.status, 0) << shown.err;
  // Each file's listing starts with its path on a line of its own, which is where the output is
  // cut. The untagged part runs from there to the next heading of the tagged file.
  const size_t second = shown.out.find(untagged + "\n");
  ASSERT_NE(second, std::string::npos) << shown.out;
  const std::string untaggedListing = shown.out.substr(second, shown.out.find(tagged + "\n", second) - second);
  EXPECT_TRUE(Contains(untaggedListing, "  ID3v1: no  ID3v2: no  Lyrics3: no\n  0 frames\n")) << untaggedListing;
  EXPECT_TRUE(Contains(untaggedListing, "  Title:   \n")) << untaggedListing;
  // The tagged file is listed before and after the untagged one. Equal text shows that neither its
  // own first reading nor the untagged file between has left anything behind that changes the
  // result.
  EXPECT_EQ(shown.out.substr(0, second), shown.out.substr(shown.out.rfind(tagged + "\n"))) << "the first and the "
                                                                                              "last listing agree";
}

// Names alone do not decide what is found: TWO.MP3 has its ending in capitals, and no-extension
// and raw-audio have none and must be recognised by content. The text file and the empty one must
// not appear.
TEST_F(VellumCollections, AFolderSearchedForMp3Files) {
  std::filesystem::create_directories(File("music/album/disc"));
  WriteRichFile(File("music/one.mp3"), "One");
  WriteRichFile(File("music/album/TWO.MP3"), "Two");
  WriteRichFile(File("music/album/disc/no-extension"), "By content");
  WriteUntaggedFile(File("music/album/disc/raw-audio"));
  std::ofstream(File("music/album/notes.txt")) << "not audio";
  std::ofstream(File("music/album/empty.dat"));
  // Links back up the tree (to the folder searched and to one inside it) end there; a link
  // to a folder outside is followed.
  std::filesystem::create_directory_symlink("../..", File("music/album/disc/loop"));
  // Leads back to music, so a search that followed it without noticing would list the same files
  // over and over.
  std::filesystem::create_directory_symlink("..", File("music/album/up"));
  std::filesystem::create_symlink("../one.mp3", File("music/album/linked.mp3"));
  std::filesystem::create_directories(File("elsewhere"));
  WriteRichFile(File("elsewhere/far.mp3"), "Far");
  std::filesystem::create_directory_symlink("../elsewhere", File("music/more"));
  HostRun run = RunVellum({"call", "-r", File("music"), "--", "Title"});
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string m = File("music");
  // The expected order is that of the bytes in the path, which puts TWO.MP3 before disc because
  // capitals sort first. The file one.mp3 appears twice, under its link and under its own name,
  // and raw-audio has an empty title.
  EXPECT_EQ(run.out, m + "/album/TWO.MP3: Two\n" + m + "/album/disc/no-extension: By content\n" + m +
                         "/album/disc/raw-audio: \n" + m + "/album/linked.mp3: One\n" + m + "/more/far.mp3: Far\n" + m +
                         "/one.mp3: One\n");
  // The search starts in album this time, where one.mp3 can be reached only through links. Its
  // changed album shows that set writes to the file behind a link.
  HostRun set = RunVellum({"set", "--recursive", File("music/album"), "Album=Collected"});
  EXPECT_EQ(set.status, 0) << set.err;
  EXPECT_EQ(RunVellum({"call", File("music/one.mp3"), "Album"}).out, "Collected\n") << "through the link";
  EXPECT_EQ(ReadText(File("music/album/notes.txt")), "not audio");
  // Without -r a folder is a file that fails.
  HostRun plain = RunVellum({"show", File("music")});
  EXPECT_EQ(plain.status, 1);
  EXPECT_TRUE(Contains(plain.err, "not a regular file")) << plain.err;
}

TEST_F(VellumCollections, JsonReadsBackAndAgreesWithMutagen) {
  if (std::system("/usr/bin/python3 -c 'import mutagen' 2>/dev/null") != 0) GTEST_SKIP() << "no mutagen";
  // With --data the documents carry the binary contents as well, so the script can compare the
  // pictures and not only their sizes.
  std::vector<std::string> arguments{"show", "--json", "--data"};
  for (const char* name : {"a.mp3", "b.mp3", "c.mp3"}) arguments.push_back(WriteRichFile(File(name), name));
  // A file mutagen wrote itself, with its own choices of encoding.
  const std::string written = File("mutagen.mp3");
  WriteUntaggedFile(written);
  // Chooses encodings that differ from frame to frame, and a picture with each byte value from 0
  // to 255 once, so a byte that is lost or changed on the way into the JSON would be found.
  ASSERT_EQ(std::system(("/usr/bin/python3 -c 'import sys; from mutagen.id3 import ID3, TIT2, TALB, APIC, COMM; "
                         "t = ID3(); t.add(TIT2(encoding=1, text=[\"M\\u00fcnchen\"])); "
                         "t.add(TALB(encoding=0, text=[\"Alb\"])); "
                         "t.add(COMM(encoding=1, lang=\"deu\", desc=\"d\", text=[\"x\"])); "
                         "t.add(APIC(encoding=0, mime=\"image/jpeg\", type=3, desc=\"\", data=bytes(range(256)))); "
                         "t.save(sys.argv[1], v2_version=3)' '" +
                         written + "'")
                            .c_str()),
            0);
  arguments.push_back(written);
  HostRun run = RunVellum(arguments);
  ASSERT_EQ(run.status, 0) << run.err;
  // Three generated files and the one from mutagen make four documents, each ended by a newline; a
  // newline written raw inside a text would raise the count.
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 4) << "one document per line";
  const std::string documents = File("documents.json");
  std::ofstream(documents, std::ios::binary) << run.out;
  // The script lies beside this source file. Its output goes into a file so that the message of a
  // failing check can show what it said.
  const std::string script = (std::filesystem::path(__FILE__).parent_path() / "json_against_mutagen.py").string();
  const std::string report = File("report.txt");
  int status = std::system(("/usr/bin/python3 '" + script + "' '" + documents + "' > '" + report + "' 2>&1").c_str());
  EXPECT_EQ(status, 0) << ReadText(report);
  // Without --data: the size and the digest only.
  HostRun plain = RunVellum({"show", "--json", written});
  // Without --data the picture is described by its size, 256, and the digest of its bytes. The
  // search for base64 below makes sure that the contents themselves stay out.
  EXPECT_TRUE(Contains(plain.out,
                       "\"kind\":\"binary\",\"size\":256,\"sha256\":"
                       "\"40aff2e9d2d8922e47afd4648e6967497158785fbd1da870e7110266bf944880\"}"))
      << plain.out;
  EXPECT_FALSE(Contains(plain.out, "base64"));
}

// A tag of many small frames is listed and written as JSON whole, in order, with the counter
// of a popularimeter among them, as a listing of few frames is.
TEST_F(VellumCollections, ShowListsEveryFrameOfATagOfManySmallFrames) {
  // The loop adds 20000 text frames, TALB for even numbers and TIT2 for odd ones, each with its
  // number as text. The popularimeter goes in just before number 10000 and so takes position
  // 10000, which moves the later texts up by one and makes 20001 frames.
  constexpr int kFrames = 20000;
  mp3gen::Tag tag(3);
  for (int i = 0; i < kFrames; ++i) {
    if (i == kFrames / 2) tag.add(mp3gen::popularimeterFrame("a@b.c", 196, 7));
    tag.add(mp3gen::textFrame(i % 2 ? "TIT2" : "TALB", std::to_string(i)));
  }
  const std::string path = File("many.mp3");
  mp3gen::writeFile(path, mp3gen::assembleFile({tag.build(), mp3gen::mpegFrames(5), {}, {}}));

  HostRun listing = RunVellum({"show", path});
  ASSERT_EQ(listing.status, 0) << listing.err;
  EXPECT_TRUE(Contains(listing.out, "  " + std::to_string(kFrames + 1) + " frames\n"));
  EXPECT_TRUE(Contains(listing.out, "  10000  POPM  ")) << "the popularimeter in its place";
  // The last frame stands at position 20000 and holds 19999: the popularimeter in the middle
  // accounts for the difference, and the odd number for the ID TIT2.
  EXPECT_TRUE(Contains(listing.out,
                       "  20000  TIT2   47  Title/songname/content description\n"
                       "             key: Title\n"
                       "             text encoding: ISO-8859-1\n"
                       "             text: \"19999\"\n"));
  EXPECT_TRUE(Contains(listing.out, "  play count <a@b.c>: 7  rating: 196\n  LastPlayed: "));

  HostRun json = RunVellum({"show", "--json", path});
  ASSERT_EQ(json.status, 0) << json.err;
  const std::string document = File("many.json");
  std::ofstream(document, std::ios::binary) << json.out;
  // Parses the document with Python, then checks the positions, the texts in order and the
  // counter. A text frame's second field is its text, after the encoding. The last assertion
  // relies on Python keeping the key order, so frames has to be the last key written.
  const std::string check =
      "import json, sys\n"
      "d = json.loads(open(sys.argv[1], 'rb').read())\n"
      "frames = d['frames']\n"
      "assert len(frames) == 20001, len(frames)\n"
      "assert [f['position'] for f in frames] == list(range(20001))\n"
      "texts = [f['fields'][1]['value'][0] for f in frames if f['id'] != 'POPM']\n"
      "assert texts == [str(i) for i in range(20000)], texts[:3]\n"
      "assert frames[10000]['id'] == 'POPM', frames[10000]\n"
      "popm = {'position': 10000, 'address': 'a@b.c', 'play_count': 7, 'rating': 196}\n"
      "assert d['counters'] == [popm], d['counters']\n"
      "assert list(d)[-1] == 'frames' and 'LastPlayed' in d\n";
  const std::string script = File("check.py");
  std::ofstream(script) << check;
  EXPECT_EQ(std::system(("/usr/bin/python3 '" + script + "' '" + document + "'").c_str()), 0);
}

TEST_F(VellumCollections, JsonTextIsValidUtf8WithUnpairedSurrogatesEscaped) {
  // Covers a high surrogate before a letter, a low one at the start, a high one at the end and a
  // proper pair. D83D DE00 gives 10000 + 3D * 400 + 200 = 1F600 in hexadecimal, written as four
  // UTF-8 bytes. The text that spells out a backslash and u0001 must keep its backslash doubled,
  // so it is not read back as a control character.
  struct Case {
    Bytes utf16le;         // the TIT2 text after its byte-order mark
    std::string expected;  // the Title as the document writes it
  } cases[] = {
      {{'A', 0, 0x00, 0xD8, 'B', 0}, "\"A\\uD800B\""},
      {{0x00, 0xDC, 'x', 0}, "\"\\uDC00x\""},
      {{'x', 0, 0x3D, 0xD8}, "\"x\\uD83D\""},
      {{0x3D, 0xD8, 0x00, 0xDE}, "\"\xF0\x9F\x98\x80\""},
      {{0x01, 0x00, '!', 0}, "\"\\u0001!\""},
      {{'\\', 0, 'u', 0, '0', 0, '0', 0, '0', 0, '1', 0}, "\"\\\\u0001\""},
      {{'"', 0, 0x01, 0x00, 0x00, 0xD8}, "\"\\\"\\u0001\\uD800\""},
  };
  for (const Case& c : cases) {
    // The body starts with encoding byte 1 and the byte-order mark FF FE, so the case's bytes are
    // read as little-endian UTF-16. It is put together by hand because unpaired surrogates cannot
    // come from valid UTF-8 text.
    Bytes body{0x01, 0xFF, 0xFE};
    body.insert(body.end(), c.utf16le.begin(), c.utf16le.end());
    mp3gen::Tag tag(3);
    tag.add(mp3gen::Frame("TIT2", body));
    const std::string path = File("odd.mp3");
    mp3gen::writeFile(path, mp3gen::assembleFile({tag.build(), mp3gen::mpegFrames(2), {}, {}}));
    HostRun run = RunVellum({"show", "--json", path});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(Contains(run.out, "\"Title\":" + c.expected)) << c.expected << "\n" << run.out;
    const std::string out = File("odd.json");
    std::ofstream(out, std::ios::binary) << run.out;
    // The strict decode fails if a surrogate was written as raw bytes, and the parser fails on a
    // control character left bare. Both have to pass, whatever the text comparison above says.
    EXPECT_EQ(std::system(("/usr/bin/python3 -c 'import json, sys; json.loads(open(sys.argv[1], \"rb\").read()"
                           ".decode(\"utf-8\"))' '" +
                           out + "'")
                              .c_str()),
              0)
        << run.out;
  }
}

// Uses the file with the known order of frames. Some expected parts span several lines, which also
// fixes the order of a frame's fields; others are single lines that may stand anywhere in the
// listing.
TEST_F(VellumCollections, ListingShowsFourCharacterIdsNumbersAndFieldsByName) {
  const std::string path = WriteRichFile(File("rich.mp3"), "Listed");
  HostRun run = RunVellum({"show", path});
  ASSERT_EQ(run.status, 0) << run.err;
  for (const char* line :
       {"    0  TIT2   47  Title/songname/content description\n"
        "             key: Title\n"
        "             text encoding: ISO-8859-1\n"
        "             text: \"Listed\"\n",
        "    1  TPE1   61  Lead performer(s)/Soloist(s)\n"
        "             key: Artist\n"
        "             text encoding: UTF-16\n",
        "             key: TXXX:mood\n", "             key: Cover:front-cover\n", "    2  TRCK   68  ",
        "    3  COMM    4  ", "             description: (empty)\n", "             language: \"eng\"\n",
        "    4  TXXX   79  ", "             description: \"mood\"\n", "    5  APIC    2  Attached picture\n",
        "             data: 8 bytes\n", "             picture type: 3 (front cover)\n",
        "             MIME type: \"image/png\"\n", "    6  POPM   19  Popularimeter\n", "             rating: 196\n",
        "             counter: 7\n", "  play count <a@b.c>: 7  rating: 196\n",
        "  ID3v1: ID3v1.0  ID3v2: ID3v2.3  Lyrics3: no\n"})
    EXPECT_TRUE(Contains(run.out, line)) << line << "\n" << run.out;
  // JSON keeps the field numbers beside the names, and what the numbers mean.
  HostRun json = RunVellum({"show", "--json", path});
  // The JSON is checked field by field: the number, the name, the kind and the value, with a
  // meaning added where the number stands for something, such as 3 for the front cover.
  for (const char* part :
       {"{\"field\":1,\"name\":\"text encoding\",\"kind\":\"number\",\"value\":1,\"meaning\":\"UTF-16\"}",
        "{\"field\":10,\"name\":\"language\",\"kind\":\"text\",\"value\":[\"eng\"]}",
        "{\"field\":11,\"name\":\"picture type\",\"kind\":\"number\",\"value\":3,\"meaning\":\"front cover\"}",
        "{\"field\":13,\"name\":\"MIME type\",\"kind\":\"text\",\"value\":[\"image/png\"]}"})
    EXPECT_TRUE(Contains(json.out, part)) << part << "\n" << json.out;
}

// Each file carries all three kinds of tag, so their versions have to be told apart in one line of
// the listing and in one object of the JSON.
TEST_F(VellumCollections, ListingSaysWhichVersionEachTagIs) {
  struct Case {
    int major;
    const char* shown;
  } cases[] = {{2, "ID3v2: ID3v2.2"}, {3, "ID3v2: ID3v2.3"}, {4, "ID3v2: ID3v2.4"}};
  for (const Case& c : cases) {
    mp3gen::Tag tag(c.major);
    // ID3v2.2 frames have three-character IDs, so the title is TT2 there and TIT2 in the two later
    // versions.
    tag.add(mp3gen::textFrame(c.major == 2 ? "TT2" : "TIT2", "T"));
    mp3gen::Id3v1 v1;
    // The track number is what makes the record an ID3v1.1 one. The record of the rich file has
    // none, and its listing says ID3v1.0.
    v1.track = 4;
    const std::string path = File("v" + std::to_string(c.major) + ".mp3");
    // A Lyrics3 v1 block: the opening word, two letters of text and the closing word, without a
    // size. It goes between the audio and the ID3v1 record, which is where such a block belongs.
    const mp3gen::Bytes lyrics = {'L', 'Y', 'R', 'I', 'C', 'S', 'B', 'E', 'G', 'I', 'N',
                                  'l', 'a', 'L', 'Y', 'R', 'I', 'C', 'S', 'E', 'N', 'D'};
    mp3gen::writeFile(path, mp3gen::assembleFile({tag.build(), mp3gen::mpegFrames(5), lyrics, mp3gen::id3v1(v1)}));
    HostRun run = RunVellum({"show", path});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(Contains(run.out, std::string("  ID3v1: ID3v1.1  ") + c.shown + "  Lyrics3: Lyrics3 v1\n")) << run.out;
    HostRun json = RunVellum({"show", "--json", path});
    EXPECT_TRUE(Contains(json.out, "\"versions\":{\"ID3v1\":\"ID3v1.1\",\"ID3v2\":\"ID3v2." + std::to_string(c.major) +
                                       "\",\"Lyrics3\":\"Lyrics3 v1\"}"))
        << json.out;
  }
}

TEST_F(VellumCollections, HelpVersionAndUsageErrors) {
  // The program's own help is asked for in three ways, and the loop adds both spellings for each
  // command.
  std::vector<std::vector<std::string>> helps{{"--help"}, {"-h"}, {"help"}};
  for (const char* command :
       {"show", "set", "save-v1", "strip", "call", "export-data", "import-data", "register", "unregister", "reg",
        "check", "convert", "copy", "covers", "rename", "from-name", "frames"}) {
    helps.push_back({command, "--help"});
    helps.push_back({command, "-h"});
  }
  // Help that was asked for is a success: status 0, the usage on standard output and nothing on
  // standard error. The errors further down must do the opposite on all three counts.
  for (const auto& arguments : helps) {
    HostRun run = RunVellum(arguments);
    EXPECT_EQ(run.status, 0) << arguments[0];
    EXPECT_EQ(run.out.rfind("usage:\n", 0), 0u) << arguments[0] << ": " << run.out;
    EXPECT_EQ(run.err, "") << arguments[0];
    if (arguments.size() > 1) {
      EXPECT_TRUE(Contains(run.out, "vellum " + arguments[0])) << run.out;
    }
  }
  const std::string file = WriteRichFile(File("a.mp3"), "A");
  // Some of these are wrong only in their values. The play count 2147483648 is one more than a
  // signed 32-bit number can hold, and a second existing file in place of an assignment leaves set
  // with nothing to set.
  const std::vector<std::vector<std::string>> errors{{},
                                                     {"bogus"},
                                                     {"show"},
                                                     {"show", "--bogus", file},
                                                     {"set", file},
                                                     {"set", file, file},
                                                     {"set", file, "Nope=1"},
                                                     {"set", file, "PlayCount:a@b=2147483648"},
                                                     {"call", file},
                                                     {"strip", file},
                                                     {"save-v1", "--json", file},
                                                     {"export-data", file},
                                                     {"copy", file},
                                                     {"rename", file},
                                                     {"from-name", file},
                                                     {"covers", file},
                                                     {"convert", file},
                                                     {"frames", file},
                                                     {"check"},
                                                     {"rename", "--format={nope}", file},
                                                     {"convert", "--to=3.0", file}};
  for (const auto& arguments : errors) {
    HostRun run = RunVellum(arguments);
    // Builds a label from the first one or two words, with a stand-by for the empty call, whose
    // first argument must not be read.
    std::string shown = arguments.empty() ? "(none)" : arguments[0] + (arguments.size() > 1 ? " " + arguments[1] : "");
    EXPECT_EQ(run.status, 2) << shown << ": " << run.err;
    EXPECT_EQ(run.out, "") << shown;
    EXPECT_NE(run.err, "") << shown;
  }
  HostRun version = RunVellum({"--version"});
  EXPECT_EQ(version.status, 0) << version.err;
  EXPECT_EQ(version.out.rfind("vellum 1.", 0), 0u) << version.out;
  EXPECT_TRUE(Contains(version.out, "\nserver: Quenbrook ")) << version.out;
}

// The manual page as plain text: font escapes dropped, roff's escaped characters as
// themselves, the arguments of .B/.BR/.BI/.RB run together as roff prints them, and every
// other request (.br, .TP, .SH, ...) a line of its own.
std::string RoffText(const std::string& roff) {
  // The entries are applied in this order. The one that leaves a single backslash comes after the
  // font escapes and the escaped hyphen, so the backslash it leaves is not taken for the start of
  // one of those.
  static const std::vector<std::pair<std::string, std::string>> kEscapes{
      {"\\fB", ""}, {"\\fR", ""}, {"\\fI", ""}, {"\\fP", ""}, {"\\-", "-"}, {"\\e", "\\"}, {"\\(aq", "'"}};
  std::istringstream lines(roff);
  std::string text, line;
  while (std::getline(lines, line)) {
    if (line.rfind(".B ", 0) == 0) {
      line = line.substr(3);
    } else if (line.rfind(".BR ", 0) == 0 || line.rfind(".BI ", 0) == 0 || line.rfind(".RB ", 0) == 0) {
      // Spaces between the arguments vanish and those inside quotes stay, while the quotes
      // themselves are dropped. The arguments show " [" -r ] become show [-r].
      std::string joined;
      bool quoted = false;
      for (char c : line.substr(4)) {
        if (c == '"')
          quoted = !quoted;
        else if (c != ' ' || quoted)
          joined += c;
      }
      line = joined;
    } else if (line.rfind(".", 0) == 0) {
      // With the newline added at the end of the loop, a request is followed by an empty line.
      // That is why the test looks for .TP, two newlines and then the name of an entry. The
      // branches above must come first, since .B and its relatives begin with a dot too.
      line = "\n" + line + "\n";
    }
    for (const auto& [escape, plain] : kEscapes) {
      for (size_t at; (at = line.find(escape)) != std::string::npos;) line.replace(at, escape.size(), plain);
    }
    text += line + "\n";
  }
  return text;
}

// The text between a roff section's header line and the next one.
std::string ManSection(const std::string& text, const std::string& name) {
  // A header counts only at the start of a line and with the whole name. If it is not found the
  // result is empty, which makes the searches in it fail. The text starts at the end of the header
  // line, and for the last section it runs to the end of the page.
  size_t begin = text.find("\n.SH " + name + "\n");
  if (begin == std::string::npos) return "";
  begin = text.find('\n', begin + 1);
  return text.substr(begin, text.find("\n.SH ", begin) - begin);
}

std::string Collapsed(const std::string& text) {
  // Reading word by word turns each run of spaces and line breaks into one space and drops those
  // at both ends, so the help and the page can be compared however each of them wraps its lines.
  std::istringstream words(text);
  std::string collapsed, word;
  while (words >> word) collapsed += (collapsed.empty() ? "" : " ") + word;
  return collapsed;
}

// The usage lines of `vellum --help`: each line that begins with "vellum " with the lines
// that continue it (indented deeper than the eight spaces of a description).
std::vector<std::string> HelpSynopses(const std::string& help) {
  std::istringstream lines(help);
  std::vector<std::string> synopses;
  std::string line;
  bool inSynopsis = false;
  while (std::getline(lines, line)) {
    if (line.rfind("vellum ", 0) == 0) {
      synopses.push_back(line);
      inSynopsis = true;
    } else if (inSynopsis && line.rfind("         ", 0) == 0) {
      synopses.back() += " " + line;
    } else {
      // A line that neither starts nor continues a usage line ends it. Deeper indented lines
      // further down, in a description, are then not joined to the usage line above.
      inSynopsis = false;
    }
  }
  for (auto& synopsis : synopses) synopsis = Collapsed(synopsis);
  return synopses;
}

// The option spellings of the help's option list ("-r, --recursive", "--files-from=LIST").
std::vector<std::string> HelpOptions(const std::string& help) {
  std::istringstream lines(help.substr(help.find("\nOptions of the commands")));
  std::vector<std::string> options;
  std::string line;
  while (std::getline(lines, line)) {
    // Takes the text from the third column up to the first double space, where the description
    // starts: the line "  -r, --recursive  Search folders" gives "-r, --recursive". If the
    // spelling stands alone on its line, the rest of the line is taken.
    if (line.rfind("  -", 0) == 0) options.push_back(line.substr(2, line.find("  ", 2) - 2));
  }
  return options;
}

// Compares the two lists as a whole, so a command that is absent, added or in another place on
// either side fails the test. The entries for commands and options are then looked up one by one.
TEST_F(VellumCollections, TheManPageSynopsisIsTheUsageOfHelpInItsOrderAndEachCommandAndOptionHasItsEntry) {
  const std::string help = RunVellum({"--help"}).out;
  const std::string man = RoffText(ReadText(QUENBROOK_SOURCE_DIR "/host/vellum/vellum.1"));

  std::vector<std::string> synopses;
  std::string entry;
  std::istringstream synopsisLines(ManSection(man, "SYNOPSIS"));
  for (std::string line; std::getline(synopsisLines, line);) {
    // A .br line separates the entries, and the lines between two of them belong together. The
    // last entry has no .br after it and is added once the loop is done.
    if (line == ".br") {
      synopses.push_back(Collapsed(entry));
      entry.clear();
    } else {
      entry += " " + line;
    }
  }
  synopses.push_back(Collapsed(entry));

  std::vector<std::string> usage = HelpSynopses(help);
  // Two empty lists would also be equal, so a least number of usage lines guards against a help
  // text whose layout the parser no longer recognises. The options get the same kind of guard
  // below.
  ASSERT_GE(usage.size(), 15u) << help;
  // The help's last usage line says what --help and --version print; the page lists them.
  ASSERT_EQ(usage.back().rfind("vellum --help | -h ", 0), 0u) << usage.back();
  EXPECT_TRUE(Contains(usage.back(), "vellum --version")) << usage.back();
  usage.back() = "vellum --help | -h | --version";
  EXPECT_EQ(synopses, usage) << "the SYNOPSIS of host/vellum/vellum.1 differs from vellum --help";

  const std::string commands = ManSection(man, "COMMANDS");
  for (const std::string& synopsis : usage) {
    // Skips the seven characters of the program name and its space, then takes the word up to the
    // next space. The reg command is listed in the page as reg query, and the line that starts
    // with an option has no entry among the commands.
    std::string command = synopsis.substr(7, synopsis.find(' ', 7) - 7);
    if (command == "reg") command = "reg query";
    if (command.rfind("--", 0) == 0) continue;
    EXPECT_TRUE(Contains(commands, ".TP\n\n" + command + "\n")) << "no COMMANDS entry for " << command;
  }
  const std::vector<std::string> options = HelpOptions(help);
  ASSERT_GE(options.size(), 6u) << help;
  const std::string optionSection = ManSection(man, "OPTIONS");
  for (const std::string& option : options) {
    EXPECT_TRUE(Contains(optionSection, ".TP\n\n" + option + "\n")) << "no OPTIONS entry for " << option;
  }
}

// Counts the writes of `path`: each in-place write modifies it, each replacing save moves a
// new file onto its name.
class WriteCounter {
 public:
  // Must be made before the run it is to watch, since changes made earlier are not reported. The
  // descriptor does not block, so Count can read until nothing is waiting and then return.
  explicit WriteCounter(const std::string& path)
      : m_name(std::filesystem::path(path).filename().string()), m_fd(inotify_init1(IN_NONBLOCK)) {
    // The first watch stays with the file itself, the second with the names in its folder. A save
    // that moves a new file into place is therefore seen only by the second, and a write into the
    // old file only by the first.
    m_fileWatch = inotify_add_watch(m_fd, path.c_str(), IN_MODIFY);
    m_dirWatch = inotify_add_watch(m_fd, std::filesystem::path(path).parent_path().c_str(), IN_MOVED_TO);
  }
  ~WriteCounter() { close(m_fd); }
  // In-place writes (files modified) and replacements since the counter was made.
  std::pair<int, int> Count() {
    // Reading takes the events out of the queue, so a second call would count only what came after
    // the first. The kernel may merge equal events that follow each other, so a count of
    // modifications above zero says that there were writes but not exactly how many.
    int modified = 0, replaced = 0;
    alignas(inotify_event) char buffer[8192];
    ssize_t n;
    while ((n = read(m_fd, buffer, sizeof buffer)) > 0) {
      for (char* p = buffer; p < buffer + n;) {
        auto* event = reinterpret_cast<inotify_event*>(p);
        if (event->wd == m_fileWatch && (event->mask & IN_MODIFY)) ++modified;
        // Other files may be moved into the folder too, so only an event with the watched name
        // counts as a replacement.
        if (event->wd == m_dirWatch && (event->mask & IN_MOVED_TO) && event->len && m_name == event->name) ++replaced;
        // An event is followed by its name, whose length varies and may be zero, so the next one
        // begins after the structure and len bytes.
        p += sizeof(inotify_event) + event->len;
      }
    }
    return {modified, replaced};
  }

 private:
  std::string m_name;
  int m_fd;
  int m_fileWatch = -1, m_dirWatch = -1;
};

TEST_F(VellumCollections, OneWritePerSet) {
  const std::string path = WriteRichFile(File("one.mp3"), "Old");
  // The title fits the tag's padding, the comment makes it grow: one save replaces the
  // file once and never writes the old one in place.
  {
    WriteCounter counter(path);
    // The comment's 20000 characters are far more than the 256 bytes of padding, so the tag cannot
    // stay in its place. Had the title been saved first by itself, the counter would show a
    // modification or a second replacement.
    HostRun run = RunVellum({"set", path, "Title=x", "Comment=" + std::string(20000, 'c')});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(counter.Count(), std::make_pair(0, 1));
  }
  EXPECT_EQ(RunVellum({"call", path, "Title"}).out, "x\n");
  // A key the server refuses after one it took: the file is not touched at all.
  const std::string before = ReadText(path);
  struct stat old;
  ASSERT_EQ(stat(path.c_str(), &old), 0);
  {
    WriteCounter counter(path);
    // The title is accepted first, then the address with a character that ISO-8859-1 does not have
    // is refused. Neither may reach the file: the counter has to stay at zero for both kinds of
    // write and the bytes have to be the same.
    HostRun run = RunVellum({"set", path, "Title=y", "Popularity:\xC4\x81@x=5"});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(Contains(run.err, "setting Popularity:\xC4\x81@x failed")) << run.err;
    EXPECT_TRUE(Contains(run.err, "nothing was changed")) << run.err;
    EXPECT_EQ(counter.Count(), std::make_pair(0, 0));
  }
  EXPECT_EQ(ReadText(path), before);
}

// One file has an equals sign in its name and looks like an assignment to Title. Each case sets a
// different title, so a value left by an earlier case cannot pass for the result of a later one.
TEST_F(VellumCollections, FilesAndKeysToldApart) {
  const std::string a = WriteRichFile(File("a.mp3"), "A");
  const std::string b = WriteRichFile(File("b.mp3"), "B");
  const std::string odd = WriteRichFile(File("Title=odd.mp3"), "Odd");
  struct Case {
    std::vector<std::string> arguments;
    std::vector<std::string> changed;
  } cases[] = {
      {{"set", a, "Title=one"}, {a}},
      {{"set", a, b, "Artist=x", "Title=two"}, {a, b}},
      {{"set", a, "--", "Title=three"}, {a}},
      {{"set", odd, "Title=four"}, {odd}},        // the first operand is always a file
      {{"set", a, odd, "Title=five"}, {a, odd}},  // an existing file is a file
      {{"set", "--quiet", b, "--", "Title=six"}, {b}},
  };
  for (const Case& c : cases) {
    HostRun run = RunVellum(c.arguments);
    EXPECT_EQ(run.status, 0) << c.arguments.back() << ": " << run.err;
    // The last argument is an assignment in each case; what follows its equals sign is the title
    // the listed files must have afterwards.
    const std::string title = c.arguments.back().substr(c.arguments.back().find('=') + 1);
    for (const std::string& file : c.changed)
      EXPECT_EQ(RunVellum({"call", file, "Title"}).out, title + "\n") << c.arguments.back() << " " << file;
  }
}
}  // namespace

namespace {
// What vellum writes to standard error when that is a terminal (a pseudo-terminal here);
// standard output goes to /dev/null.
std::string StandardErrorOnATerminal(const std::vector<std::string>& arguments) {
  // The program gets one end of the pair as its standard error and so finds a terminal there,
  // while the test reads what it writes from the other end.
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return "(no pseudo-terminal)";
  pid_t child = fork();
  if (child == 0) {
    close(master);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(slave, 2);
    std::vector<char*> argv{const_cast<char*>(VELLUM_PATH)};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(VELLUM_PATH, argv.data());
    // Reached only if the program could not be started. _exit leaves without running the exit
    // handlers and flushing the buffers copied from the test process.
    _exit(127);
  }
  // The parent has to close its copy of the program's end, or the read below would go on waiting
  // after the child has gone.
  close(slave);
  std::string seen;
  char buffer[4096];
  ssize_t n;
  // Read until the child has closed its side (EIO on Linux).
  while ((n = read(master, buffer, sizeof buffer)) > 0) seen.append(buffer, static_cast<size_t>(n));
  close(master);
  // Waits only after the output has been read to its end. If it waited first, a child with more
  // output than the terminal buffers would stop in its write and neither side would go on.
  waitpid(child, nullptr, 0);
  return seen;
}

// Three runs over the same files: on a terminal, on a terminal with --quiet, and with standard
// error caught by the ordinary runner. Only the first may show progress.
TEST_F(VellumCollections, ProgressOnlyOnATerminalAndNotWhenQuiet) {
  const std::string first = WriteRichFile(File("0.mp3"), "Many");
  const std::string bytes = ReadText(first);
  std::vector<std::string> show{"show", first};
  // Enough files for the batch to last past the first tenth of a second.
  for (int i = 1; i < 400; ++i) {
    // The files are plain copies of the first one's bytes, 399 of them, which with the first makes
    // the 400 that the progress line must name as the total.
    std::string path = File(std::to_string(i) + ".mp3");
    std::ofstream(path, std::ios::binary) << bytes;
    show.push_back(path);
  }
  const std::string shown = StandardErrorOnATerminal(show);
  // The carriage return and the erase sequence bring the cursor back and clear the line, so each
  // report overwrites the one before instead of filling the screen.
  EXPECT_TRUE(Contains(shown, "\r\033[Kvellum: ")) << shown;
  EXPECT_TRUE(Contains(shown, "/400 files, ")) << shown;
  EXPECT_TRUE(Contains(shown, " files/s")) << shown;
  std::vector<std::string> quiet = show;
  // Goes in right behind the command word, in front of the files. The output must then be empty
  // even on a terminal, without so much as a sequence that clears the line.
  quiet.insert(quiet.begin() + 1, "--quiet");
  EXPECT_EQ(StandardErrorOnATerminal(quiet), "");
  HostRun piped = RunVellum(show);
  EXPECT_EQ(piped.status, 0);
  EXPECT_EQ(piped.err, "") << "no progress when standard error is not a terminal";
}
}  // namespace
