// The tags between the audio and the ID3v1 record: a Lyrics3 v1 tag is located like a
// Lyrics3 v2.00 one (HasLyrics answers for it, StripV1Tag removes it with the record), and
// an APEv2 tag there stays where it is whatever is saved or stripped.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "mp3gen.h"
#include "objects/fixtures.h"
#include "support/file_bytes.h"
#include "objects/mutagen_view.h"
#include "objects/object_support.h"
#include "objects/property_support.h"
#include "support/temp_dir.h"

using mp3gen::Bytes;

namespace {
// An ID3v1 record is 128 bytes at the very end of a file; the tests below use that size to work
// out where the parts before it end.
Bytes Record() {
  mp3gen::Id3v1 record;
  record.title = "v1 title";
  return mp3gen::id3v1(record);
}

bool HasLyrics(IVellumTag* tag) {
  VARIANT_BOOL answer = VARIANT_FALSE;
  EXPECT_EQ(tag->get_HasLyrics(&answer), S_OK);
  return answer == VARIANT_TRUE;
}

std::string MutagenApeTitle(const std::string& path) {
  std::string command =
      "/usr/bin/python3 -c 'import sys, mutagen.apev2 as a; print(a.APEv2(sys.argv[1])[\"Title\"], end=\"\")' '" +
      path + "' 2>&1";
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

bool EndsWith(const Bytes& file, const Bytes& tail) {
  return file.size() >= tail.size() &&
         std::equal(tail.begin(), tail.end(), file.end() - static_cast<std::ptrdiff_t>(tail.size()));
}
}  // namespace

TEST(EndTags, ALyrics3Version1TagCountsAsLyricsAndGoesWithTheId3v1Record) {
  TempDir dir;
  // The lyrics contain the word LYRICS, which also begins the end marker LYRICSEND, so finding the
  // tag must not depend on that word being absent from the text.
  const Bytes lyrics = mp3gen::lyrics3v1("[00:01]la la\r\nLYRICS in a line");
  std::string path = WriteTaggedFile(dir.File("l1.mp3"), {mp3gen::textFrame("TIT2", "Song")}, lyrics, Record());
  const Bytes before = ReadBytes(path);
  CComPtr<IVellumTag> tag = LinkedTag(path);
  EXPECT_TRUE(HasLyrics(tag));
  ASSERT_EQ(tag->StripV1Tag(), S_OK);
  EXPECT_FALSE(HasLyrics(tag));
  const Bytes after = ReadBytes(path);
  // The expected file is the earlier one cut short by the lyrics and the 128-byte record, so the
  // ID3v2 tag and the audio must be unchanged as well.
  EXPECT_EQ(after, Bytes(before.begin(), before.end() - static_cast<std::ptrdiff_t>(lyrics.size() + 128)));
  // Without its start marker the end marker is not a tag: the record goes alone.
  std::string damaged = WriteTaggedFile(dir.File("d.mp3"), {}, mp3gen::textBytes("la laLYRICSEND"), Record());
  CComPtr<IVellumTag> other = LinkedTag(damaged);
  EXPECT_FALSE(HasLyrics(other));
  ASSERT_EQ(other->StripV1Tag(), S_OK);
  // The stray end marker is now the last thing in the file, which shows that the strip took the
  // record and nothing before it.
  EXPECT_TRUE(EndsWith(ReadBytes(damaged), mp3gen::textBytes("LYRICSEND")));
}

TEST(EndTags, AnApeTagBeforeTheId3v1RecordStaysThroughEverySaveAndStrip) {
  TempDir dir;
  const Bytes ape = mp3gen::apeTag("Kept");
  const std::pair<const char*, std::function<HRESULT(IVellumTag*)>> steps[] = {
      {"Title put",
       [](IVellumTag* t) { return Put(t, TextProperty::Title, OLESTR("Longer title that grows the tag")); }},
      {"SaveV1Tag", [](IVellumTag* t) { return t->SaveV1Tag(); }},
      {"StripV2Tag", [](IVellumTag* t) { return t->StripV2Tag(); }},
      {"SaveV2Tag", [](IVellumTag* t) { return t->SaveV2Tag(); }},
      {"StripV1Tag", [](IVellumTag* t) { return t->StripV1Tag(); }},
      {"SaveV1Tag again", [](IVellumTag* t) { return t->SaveV1Tag(); }},
  };
  for (int major : {3, 4}) {
    SCOPED_TRACE(major);
    std::string path = dir.File("ape.mp3");
    mp3gen::Tag v2(major);
    v2.add(mp3gen::textFrame("TIT2", "Song")).padding(16);
    ASSERT_TRUE(mp3gen::writeFile(path, mp3gen::assembleFile({v2.build(), mp3gen::mpegFrames(6), ape, Record()})));
    const Bytes audio = mp3gen::mpegFrames(6);
    CComPtr<IVellumTag> tag = LinkedTag(path);
    for (const auto& [name, step] : steps) {
      SCOPED_TRACE(name);
      ASSERT_EQ(step(tag), S_OK);
      const Bytes file = ReadBytes(path);
      const bool v1 = std::string(name).find("StripV1Tag") == std::string::npos;
      // The audio, then the APEv2 tag, then the record (when there is one).
      const Bytes tail = mp3gen::concat({audio, ape});
      ASSERT_GE(file.size(), tail.size() + (v1 ? 128 : 0));
      EXPECT_TRUE(
          std::equal(tail.begin(), tail.end(), file.end() - static_cast<std::ptrdiff_t>(tail.size() + (v1 ? 128 : 0))));
      if (MutagenAvailable()) {
        EXPECT_EQ(MutagenApeTitle(path), "Kept");
      }
    }
  }
}
