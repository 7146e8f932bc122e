// What one call over many files says of each: only what that file holds, names in JSON as their bytes, the real cause
// of a refused save, the versions apart, and usage errors as usage errors.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/host_run.h"
#include "mp3gen.h"

namespace {
// Each test registers the server for the user and then gets an empty directory. A fatal failure in
// SetUp keeps the test body from running, so a registration that went wrong is not mistaken for a
// fault in the batch.
class VellumBatchFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    HostRun registered = RunVellum({"register", "--user"});
    ASSERT_EQ(registered.status, 0) << registered.err;
    dir_ = FreshDirectory("faults");
  }
  // The ID3v1 title "v1" differs from the ID3v2 title "Tagged" on purpose: a test can then tell
  // whether the ID3v1 record was rewritten from the properties or left alone. The name may lead
  // through a folder, which the caller has to create first.
  std::string Tagged(const std::string& name) const {
    mp3gen::Tag tag(3);
    tag.add(mp3gen::textFrame("TIT2", "Tagged")).padding(32);
    mp3gen::Id3v1 v1;
    v1.title = "v1";
    const std::string path = dir_ + "/" + name;
    mp3gen::writeFile(path, mp3gen::assembleFile({tag.build(), mp3gen::mpegFrames(3), {}, mp3gen::id3v1(v1)}));
    return path;
  }
  std::string dir_;
};

// The saves of `set` over many files are made together: a file the server refuses to
// rewrite is reported as a set of it alone reports it, the others are saved with their
// ID3v1 records, and a file reached under a second name is set once more on what the
// first save wrote.
TEST_F(VellumBatchFaults, FilesSavedTogetherAreEachReportedAsAlone) {
  const std::string first = Tagged("first.mp3"), last = Tagged("last.mp3");
  // A tag that gives its major version as 5 is what makes the server refuse to rewrite the file.
  // The same means is used in the next test.
  mp3gen::Tag unknown(5);
  unknown.add(mp3gen::textFrame("TIT2", "Tagged")).padding(32);
  const std::string refused = dir_ + "/refused.mp3";
  mp3gen::writeFile(refused, mp3gen::assembleFile({unknown.build(), mp3gen::mpegFrames(3), {}, {}}));
  const std::string second = dir_ + "/second-name.mp3";
  // A hard link, so both names lead to the same file and the batch below meets it twice, with the
  // refused file in between.
  ASSERT_EQ(link(first.c_str(), second.c_str()), 0);
  // The run on the refused file alone supplies the expected error text, so the test compares the
  // two runs without fixing the wording. Equal error output also means that the batch reported
  // nothing about the other files.
  HostRun alone = RunVellum({"set", refused, "Title=New"});
  ASSERT_EQ(alone.status, 1);
  HostRun batch = RunVellum({"set", "-q", first, refused, second, last, "Title=New", "Track=2"});
  EXPECT_EQ(batch.status, 1);
  EXPECT_EQ(batch.err, alone.err);
  for (const std::string& path : {first, last}) {
    HostRun shown = RunVellum({"show", path});
    EXPECT_TRUE(Contains(shown.out, "New")) << shown.out;
    EXPECT_TRUE(Contains(shown.out, "ID3v1: ID3v1")) << shown.out;
  }
  const std::string bytes = ReadText(last);
  // An ID3v1 record is the last 128 bytes of a file and starts with the three letters TAG, so its
  // title begins 125 bytes before the end. Tagged wrote "v1" there, so "New" can only come from
  // the set.
  EXPECT_EQ(bytes.substr(bytes.size() - 125, 3), "New") << "the ID3v1 record follows the properties";
}

// Every command that writes many files writes them together; each file ends as the
// command given that file alone leaves it, and is told of as alone: a file the server
// refuses to rewrite fails alone, the others are written, and the exit status is the same.
TEST_F(VellumBatchFaults, EveryBatchLeavesEachFileAsTheCommandOnItAloneAndSaysTheSame) {
  // The options are written here without files; where the files go depends on the command and is
  // worked out below.
  const std::vector<std::vector<std::string>> commands = {{"strip", "--v1"},
                                                          {"strip", "--all"},
                                                          {"save-v1"},
                                                          {"convert", "--to", "2.4"},
                                                          {"from-name", "--format", "{title}"},
                                                          {"set", "Comment=together"}};
  const std::vector<std::string> names = {"One.mp3", "Refused.mp3", "Three.mp3", "Four.mp3"};
  for (const std::vector<std::string>& command : commands) {
    std::string label;
    for (const std::string& word : command) label += word + " ";
    std::vector<std::string> alone, batch;
    for (const std::string& folder : {std::string("alone"), std::string("batch")}) {
      std::filesystem::create_directories(dir_ + "/" + folder);
      for (const std::string& name : names) {
        // Both folders get files of the same names and contents, which lets the results be
        // compared byte for byte even for from-name, whose title comes from the name. Refused.mp3
        // is first written like the others and then again with a version 5 tag.
        const std::string path = Tagged(folder + "/" + name);
        if (name == "Refused.mp3") {
          mp3gen::Tag unknown(5);
          unknown.add(mp3gen::textFrame("TIT2", "Tagged")).padding(32);
          mp3gen::writeFile(path, mp3gen::assembleFile({unknown.build(), mp3gen::mpegFrames(3), {}, {}}));
        }
        (folder == "alone" ? alone : batch).push_back(path);
      }
    }
    std::string out, err;
    int status = 0;
    for (const std::string& path : alone) {
      std::vector<std::string> arguments = command;
      // For set the files must come before the assignments, so they go in at index 1: set, path,
      // Comment=together. For the other commands they go to the end, behind the options: strip,
      // --v1, path.
      arguments.insert(arguments.begin() + (command[0] == "set" ? 1 : command.size()), path);
      HostRun one = RunVellum(arguments);
      out += one.out;
      err += one.err;
      // The worst status of the single runs is what the batch has to return: one failure among
      // four files makes it a failure.
      status = std::max(status, one.status);
    }
    std::vector<std::string> arguments = command;
    arguments.insert(arguments.begin() + (command[0] == "set" ? 1 : command.size()), batch.begin(), batch.end());
    HostRun together = RunVellum(arguments);
    // Turns the paths in the joined output of the single runs into those of the batch. The
    // replacement has the same seven characters in length and does not contain the text searched
    // for, so the loop ends.
    auto inBatch = [](std::string text) {
      for (size_t at; (at = text.find("/alone/")) != std::string::npos;) text.replace(at, 7, "/batch/");
      return text;
    };
    EXPECT_EQ(together.status, status) << label;
    EXPECT_EQ(together.out, inBatch(out)) << label;
    EXPECT_EQ(together.err, inBatch(err)) << label;
    // Compares the refused file as well, so a batch that touched it where the single run did not
    // would be noticed.
    for (size_t i = 0; i < names.size(); ++i)
      EXPECT_EQ(ReadText(batch[i]), ReadText(alone[i])) << label << " " << names[i];
    // Removed after each command so that the next one starts from newly made files and not from
    // what the last one left.
    std::filesystem::remove_all(dir_ + "/alone");
    std::filesystem::remove_all(dir_ + "/batch");
  }
}

// The order matters: the tagged file comes first so that anything kept from it would show up in
// the listing of the empty one. The text listing and the JSON are checked separately.
TEST_F(VellumBatchFaults, AnEmptyFileAfterATaggedOneShowsNoTags) {
  const std::string tagged = Tagged("tagged.mp3");
  const std::string empty = dir_ + "/empty.mp3";
  std::ofstream(empty).close();
  HostRun listing = RunVellum({"show", tagged, empty});
  ASSERT_EQ(listing.status, 0) << listing.err;
  // Cuts the output at the line that names the empty file, because the tagged file's part in front
  // of it rightly reports tags. If that line were absent, substr would throw and the test would
  // fail.
  const std::string second = listing.out.substr(listing.out.find(empty + "\n"));
  EXPECT_TRUE(Contains(second, "  ID3v1: no  ID3v2: no  Lyrics3: no\n")) << second;
  HostRun json = RunVellum({"show", "--json", tagged, empty});
  ASSERT_EQ(json.status, 0) << json.err;
  EXPECT_TRUE(Contains(json.out, "\"tags\":{\"ID3v1\":true,\"ID3v2\":true")) << json.out;
  EXPECT_TRUE(Contains(json.out.substr(json.out.find(empty)), "\"tags\":{\"ID3v1\":false,\"ID3v2\":false")) << json.out;
}

// The byte E9 followed by a dot is not valid UTF-8, so the name cannot be written as it stands.
// Python's surrogateescape form adds the byte to DC00, which gives the DCE9 expected here, and
// os.fsencode turns it back into the byte.
TEST_F(VellumBatchFaults, JsonWritesBytesOfANameThatAreNotUtf8AsSurrogateEscapes) {
  const std::string name = dir_ + "/Caf\xE9.mp3";
  std::filesystem::copy_file(Tagged("plain.mp3"), name);
  HostRun run = RunVellum({"show", "--json", name});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(Contains(run.out, "/Caf\\uDCE9.mp3\"")) << run.out;
  const std::string documents = dir_ + "/documents.json";
  std::ofstream(documents, std::ios::binary) << run.out;
  // Python reads the name back as the file's own bytes.
  EXPECT_EQ(std::system(("/usr/bin/python3 -c 'import json, os, sys; d = json.loads(open(sys.argv[1], \"rb\").read()"
                         ".decode(\"utf-8\")); sys.exit(0 if os.path.exists(os.fsencode(d[\"file\"])) else 1)' '" +
                         documents + "'")
                            .c_str()),
            0);
  // The call command writes names into its JSON too and has to use the same form as show.
  HostRun call = RunVellum({"call", "--json", name, "Title"});
  EXPECT_TRUE(Contains(call.out, "/Caf\\uDCE9.mp3\"")) << call.out;
}

TEST_F(VellumBatchFaults, AWritableFileInAFolderThatIsNotIsRefusedForTheFolder) {
  if (geteuid() == 0) GTEST_SKIP() << "the superuser may write any folder";
  std::filesystem::create_directories(dir_ + "/locked");
  const std::string path = Tagged("locked/song.mp3");
  // Mode 0555 takes the write permission from the folder only; the song keeps its own. The message
  // must therefore name the folder, since the file's permissions would not explain the refusal.
  ASSERT_EQ(chmod((dir_ + "/locked").c_str(), 0555), 0);
  HostRun run = RunVellum({"set", path, "Title=Refused"});
  // Given back straight after the run and before the checks, so the directory can be cleared again
  // whatever the checks find.
  chmod((dir_ + "/locked").c_str(), 0755);
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(Contains(run.err, "the folder " + dir_ + "/locked is not writable")) << run.err;
}

// The output must name three things apart: the program at its very start, the server with its
// library file, and the tag library with its own version string. The program and server numbers
// are matched only up to the first dot, so their later digits may change.
TEST_F(VellumBatchFaults, VersionNamesTheServerAndTheTagLibraryApart) {
  HostRun version = RunVellum({"--version"});
  ASSERT_EQ(version.status, 0) << version.err;
  EXPECT_EQ(version.out.rfind("vellum 1.", 0), 0u) << version.out;
  EXPECT_TRUE(Contains(version.out, "\nserver: Quenbrook 1.")) << version.out;
  EXPECT_TRUE(Contains(version.out, "Quenbrook.so)\n")) << version.out;
  EXPECT_TRUE(Contains(version.out, "\ntag library: id3lib 3.8.3 (VersionString: \"vellum 3.8.3 Compiled "))
      << version.out;
}

// The file exists and is tagged, so the complaint can only be about the argument: the word data
// where a field number belongs, or first where a position does. Status 2 marks a usage error,
// while a command that fails on a file returns 1.
TEST_F(VellumBatchFaults, PositionsAndFieldsThatAreNotNumbersAreUsageErrors) {
  const std::string path = Tagged("data.mp3");
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"export-data", path, "0", "data", dir_ + "/out"},
        {"export-data", path, "first", "4", dir_ + "/out"},
        {"import-data", path, "0", "data", path}}) {
    HostRun run = RunVellum(arguments);
    EXPECT_EQ(run.status, 2) << arguments[0] << " " << arguments[2] << " " << arguments[3];
    EXPECT_TRUE(Contains(run.err, "must be a")) << run.err;
  }
}
}  // namespace

namespace {
// Spreads the size over four bytes of seven bits each, as an ID3v2 header stores it, with the top
// bit of each byte zero. 5000 is 39 * 128 + 8 and becomes 00 00 27 08. Bits above the 28th are
// dropped.
mp3gen::Bytes Synchsafe(uint32_t size) {
  return {static_cast<uint8_t>(size >> 21 & 0x7F), static_cast<uint8_t>(size >> 14 & 0x7F),
          static_cast<uint8_t>(size >> 7 & 0x7F), static_cast<uint8_t>(size & 0x7F)};
}

TEST_F(VellumBatchFaults, CheckSaysWhichTagsCannotBeRewrittenAndWhichFilesHoldNoAudio) {
  const std::string good = Tagged("good.mp3");
  const mp3gen::Bytes frame = mp3gen::textFrame("TIT2", "T").serialise(3);
  // Builds the ten-byte tag header by hand so that the version and size can disagree with what
  // follows. With a size of 5000 the header claims far more than the one small frame behind it.
  auto tagged = [&](uint8_t major, uint32_t size, const mp3gen::Bytes& after) {
    return mp3gen::concat({{'I', 'D', '3', major, 0, 0}, Synchsafe(size), frame, after});
  };
  struct Case {
    std::string name;
    mp3gen::Bytes bytes;
    std::string problem;
  } cases[] = {
      {"past.mp3", tagged(3, 5000, mp3gen::mpegFrames(2)),
       "past.mp3: its ID3v2 tag cannot be rewritten safely (an ID3v2 tag whose size runs past the end of the file)"},
      {"version.mp3", tagged(9, static_cast<uint32_t>(frame.size()), mp3gen::mpegFrames(2)),
       "version.mp3: its ID3v2 tag cannot be rewritten safely (an ID3v2 tag of an unknown version)"},
      {"text.mp3", tagged(3, static_cast<uint32_t>(frame.size()), mp3gen::textBytes("no audio, only words")),
       "text.mp3: it holds no MPEG audio after its tags"},
  };
  std::vector<std::string> arguments{"check", good};
  for (const Case& c : cases) {
    mp3gen::writeFile(dir_ + "/" + c.name, c.bytes);
    arguments.push_back(dir_ + "/" + c.name);
  }
  HostRun run = RunVellum(arguments);
  // One good file does not hide the three others: the status is 1 for the call as a whole. The
  // last line of the test runs the good file alone and gets 0, so the failure comes from the
  // others.
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(Contains(run.out, good + ": ok\n")) << run.out;
  for (const Case& c : cases) {
    EXPECT_TRUE(Contains(run.out, dir_ + "/" + c.problem)) << c.name << "\n" << run.out;
    EXPECT_EQ(ReadText(dir_ + "/" + c.name), std::string(c.bytes.begin(), c.bytes.end())) << "checked, not changed";
  }
  EXPECT_EQ(RunVellum({"check", good}).status, 0);
}
}  // namespace

namespace {
// Covers strip, save-v1, set and covers, with both spellings of the option and with -n joined to
// -q.
TEST_F(VellumBatchFaults, EveryCommandThatWritesHasADryRunThatWritesNothing) {
  const std::string path = Tagged("dry.mp3");
  const std::string before = ReadText(path);
  const std::string out = FreshDirectory("faults/pictures");
  struct Case {
    std::vector<std::string> arguments;
    std::string said;
  } cases[] = {
      {{"strip", "-n", "--all", path},
       path + ": would be stripped of its ID3v1 tag\n" + path + ": would be stripped of its ID3v2 tag\n"},
      {{"save-v1", "--dry-run", path}, path + ": would be given the ID3v1 record built from the properties\n"},
      {{"set", "-qn", path, "Title=x"},
       path + "\n  Title: \"Tagged\" -> \"x\"\n  ID3v2 tag: would be saved as ID3v2.3\n"
              "  ID3v1 record: would be rewritten from the properties\n"},
      {{"covers", "-n", path, "--to", out}, ""},
  };
  // The cases share one file, which works because none of them may change it. The comparison
  // inside the loop is made after each run, so a write is blamed on the command that made it.
  for (const Case& c : cases) {
    HostRun run = RunVellum(c.arguments);
    EXPECT_EQ(run.status, 0) << c.arguments[0] << ": " << run.err;
    // The whole output is compared, not just a part. For set the plan is printed although -q is
    // given, and covers prints nothing because the file Tagged made holds no picture.
    EXPECT_EQ(run.out, c.said) << c.arguments[0];
    EXPECT_EQ(ReadText(path), before) << c.arguments[0];
  }
}
}  // namespace
