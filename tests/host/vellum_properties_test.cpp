// The tag's properties as vellum reads and sets them, every one of its table: show and its
// JSON name each with its value, and a dry run of set shows the value before and after.
#include <gtest/gtest.h>

#include "host/host_run.h"
#include "mp3gen.h"

namespace {
// Checks the seven tag properties through two commands, show and a dry run of set, against one
// file whose values are all known. SetUp registers the server and writes that file anew for each
// test, so the old values expected in the tests are the ones set there. Nothing here changes the
// file: the set test compares its bytes before and after.
class VellumProperties : public ::testing::Test {
 protected:
  void SetUp() override {
    HostRun registered = RunVellum({"register", "--user"});
    ASSERT_EQ(registered.status, 0) << registered.err;
    m_path = FreshDirectory("properties") + "/song.mp3";
    // In ID3v2.3 the year is in TYER. The genre "(17)" refers to the numbered genre list, so it
    // must be shown as 17 with its name, Rock.
    mp3gen::Tag tag(3);
    tag.add(mp3gen::textFrame("TIT2", "Old Title"))
        .add(mp3gen::textFrame("TPE1", "Old Artist"))
        .add(mp3gen::textFrame("TALB", "Old Album"))
        .add(mp3gen::textFrame("TYER", "1999"))
        .add(mp3gen::commentFrame(mp3gen::Encoding::Latin1, "eng", "", "Old comment"))
        .add(mp3gen::textFrame("TRCK", "5"))
        .add(mp3gen::textFrame("TCON", "(17)"));
    tag.padding(64);
    // Without the file both tests would fail for the wrong reason, so a failed write stops here.
    ASSERT_TRUE(mp3gen::writeFile(m_path, mp3gen::assembleFile({tag.build(), mp3gen::mpegFrames(3), {}, {}})));
  }
  std::string m_path;
};

TEST_F(VellumProperties, ShowAndItsJsonNameEveryPropertyWithItsValue) {
  HostRun shown = RunVellum({"show", m_path});
  ASSERT_EQ(shown.status, 0) << shown.err;
  for (const char* line : {"  Title:   Old Title\n", "  Artist:  Old Artist\n", "  Album:   Old Album\n",
                           "  Year:    1999\n", "  Comment: Old comment\n", "  Track:   5\n", "  Genre:   17 (Rock)\n"})
    EXPECT_TRUE(Contains(shown.out, line)) << line << shown.out;
  HostRun json = RunVellum({"show", "--json", m_path});
  ASSERT_EQ(json.status, 0) << json.err;
  // Matched as one piece, so the order of the names counts. Track and Genre are JSON numbers, but
  // Year is a string.
  EXPECT_TRUE(Contains(json.out,
                       "{\"Title\":\"Old Title\",\"Artist\":\"Old Artist\",\"Album\":\"Old Album\","
                       "\"Year\":\"1999\",\"Comment\":\"Old comment\",\"Track\":5,\"Genre\":17}"))
      << json.out;
}

TEST_F(VellumProperties, ADryRunOfSetShowsEachPropertyBeforeAndAfter) {
  const std::string before = ReadText(m_path);
  HostRun run = RunVellum(
      {"set", "-n", m_path, "Title=T", "artist=A", "Album=B", "Year=2001", "Comment=C", "Track=6", "Genre=Jazz"});
  ASSERT_EQ(run.status, 0) << run.err;
  // The lower-case "artist" is reported as Artist, and the name Jazz is resolved to genre 8 before
  // it is compared with the old 17.
  EXPECT_TRUE(Contains(run.out,
                       "  Title: \"Old Title\" -> \"T\"\n  Artist: \"Old Artist\" -> \"A\"\n"
                       "  Album: \"Old Album\" -> \"B\"\n  Year: \"1999\" -> \"2001\"\n"
                       "  Comment: \"Old comment\" -> \"C\"\n  Track: 5 -> 6\n  Genre: 17 (Rock) -> 8 (Jazz)\n"))
      << run.out;
  EXPECT_EQ(ReadText(m_path), before);
}
}  // namespace
