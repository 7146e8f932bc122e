// Edits change only what they are for, and other software reads what they wrote: a put's
// frame keeps its place, the track total stays, the comment players show is the one read
// and replaced, the file holds the plain value, and every frame is saved under a valid ID.
#include <gtest/gtest.h>

#include <functional>

#include "mp3gen.h"
#include "objects/fixtures.h"
#include "objects/independent_writers.h"
#include "objects/mutagen_view.h"
#include "objects/object_support.h"
#include "objects/property_support.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"
#include "id3/file_frames.h"
#include "id3/library_io.h"
#include "id3/tag_reader.h"

using mp3gen::commentFrame;
using mp3gen::Encoding;
using mp3gen::textFrame;

namespace {

// Lists the names in index order, so comparing two lists checks the order of the frames as well as
// which ones exist.
std::vector<std::u16string> FrameNames(IVellumTag* tag) {
  std::vector<std::u16string> names;
  for (LONG i = 0; i < FrameCount(tag); ++i) {
    CComPtr<IVellumFrame> frame;
    tag->get_Item(i, &frame);
    names.push_back(FrameName(frame));
  }
  return names;
}

std::string V1Comment(const std::string& path) {
  mp3gen::Bytes file = ReadBytes(path);
  // In the 128-byte ID3v1 record the comment follows 97 bytes of marker, title, artist, album and
  // year. Reading stops at 125 because the two bytes after that can hold a zero and the track
  // number.
  std::string comment(file.end() - 128 + 97, file.end() - 128 + 125);
  // A comment that fills the field has no zero byte; find then gives npos and the 28 characters
  // are all kept.
  return comment.substr(0, comment.find('\0'));
}
}  // namespace

TEST(FaithfulEdits, APutTakesThePlaceOfTheFrameItReplaces) {
  struct Case {
    const char* name;
    const char* id;
    std::function<HRESULT(IVellumTag*)> put;
    std::function<std::u16string(IVellumTag*)> get;
    std::u16string expected;
    const char* fileText;  // the new value as mutagen reads it
  };
  auto text = [](TextProperty property) { return [property](IVellumTag* t) { return Shown(Get(t, property)); }; };
  auto number = [](auto get) { return [get](IVellumTag* t) { return Utf16FromUtf8(std::to_string(get(t))); }; };
  // A tag may hold each of these frames once: the put replaces the first and removes the
  // second, so every reader reads the new value.
  const Case cases[] = {
      {"Title", "TIT2", [](IVellumTag* t) { return Put(t, TextProperty::Title, u"x"); }, text(TextProperty::Title),
       kPutMark + u"x", "x"},
      {"Album", "TALB", [](IVellumTag* t) { return Put(t, TextProperty::Album, u"x"); }, text(TextProperty::Album),
       kPutMark + u"x", "x"},
      {"Year", "TYER", [](IVellumTag* t) { return Put(t, TextProperty::Year, u"2001"); }, text(TextProperty::Year),
       kPutMark + u"2001", "2001"},
      {"Track", "TRCK", [](IVellumTag* t) { return t->put_Track(9); }, number(Track), u"9", "9"},
      {"Genre", "TCON", [](IVellumTag* t) { return t->put_Genre(8); }, number(Genre), u"8", "(8)"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = WriteTaggedFile(dir.File("o.mp3"), {textFrame(c.id, "first"), textFrame("TXXX", "between"),
                                                           textFrame(c.id, "second"), textFrame("TSSE", "last")});
    CComPtr<IVellumTag> tag = LinkedTag(path);
    std::vector<std::u16string> names = FrameNames(tag);
    names.erase(names.begin() + 2);
    CComPtr<IVellumFrame> last;
    ASSERT_EQ(tag->get_Item(3, &last), S_OK);
    ASSERT_EQ(c.put(tag), S_OK);
    EXPECT_EQ(FrameNames(tag), names) << "the new frame in the first one's place, the second gone";
    EXPECT_EQ(FrameId(last), ID3_ENCODERSETTINGS) << "objects over the frames after it stay valid";
    EXPECT_EQ(c.get(tag), c.expected) << "the get reads the new value";
    // The file holds the new value alone.
    std::string texts = MutagenTexts(path, c.id);
    EXPECT_EQ(texts.find("second"), std::string::npos) << texts;
    EXPECT_EQ(texts.find("first"), std::string::npos) << texts;
    EXPECT_NE(texts.find(c.fileText), std::string::npos) << texts;
  }
}

TEST(FaithfulEdits, APutLeavesOneFrameOfItsIdAndTheFramesATagHoldsManyOfAlone) {
  TempDir dir;
  const std::string path = WriteTaggedFile(
      dir.File("d.mp3"),
      {textFrame("TPE1", "one"), textFrame("TIT2", "first"), commentFrame(Encoding::Latin1, "eng", "", "note"),
       textFrame("TPE1", "two"), commentFrame(Encoding::Latin1, "eng", "other", "more"),
       mp3gen::userTextFrame(Encoding::Latin1, "a", "x"), mp3gen::userTextFrame(Encoding::Latin1, "b", "y"),
       textFrame("TIT2", "second")});
  CComPtr<IVellumTag> tag = LinkedTag(path);
  // Two lead performers: the gets read the first each time, and the put replaces it.
  EXPECT_EQ(Shown(Get(tag, TextProperty::Artist)), u"one");
  EXPECT_EQ(Shown(Get(tag, TextProperty::Artist)), u"one");
  ASSERT_EQ(Put(tag, TextProperty::Artist, u"Lead"), S_OK);
  ASSERT_EQ(Put(tag, TextProperty::Title, u"Song"), S_OK);
  EXPECT_EQ(FrameCount(tag), 6);
  if (!MutagenAvailable()) GTEST_SKIP() << "mutagen is not installed";
  EXPECT_EQ(MutagenTexts(path, "TPE1"), R"([["Lead"]])");
  EXPECT_EQ(MutagenTexts(path, "TIT2"), R"([["Song"]])");
  // Comments and user texts, told apart by their descriptions, all stay.
  EXPECT_EQ(MutagenComments(path), R"([["", "eng", "note"], ["other", "eng", "more"]])");
  EXPECT_EQ(MutagenTexts(path, "TXXX"), R"([["x"], ["y"]])");
}

TEST(FaithfulEdits, ATrackPutKeepsTheTotalAndTheTextAfterIt) {
  struct Case {
    const char* old;  // nullptr: no track frame
    const char* written;
  } cases[] = {
      {"5/12", "7/12"}, {"5", "7"},           {"", "7"},      {"5/12 (disc 1)", "7/12 (disc 1)"},
      {"x/9", "7/9"},   {" 5 / 12", "7/ 12"}, {nullptr, "7"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.old ? c.old : "no frame");
    std::vector<mp3gen::Frame> frames = {textFrame("TIT2", "t")};
    if (c.old) frames.push_back(textFrame("TRCK", c.old));
    std::string path = WriteTaggedFile(dir.File("t.mp3"), frames);
    CComPtr<IVellumTag> tag = LinkedTag(path);
    ASSERT_EQ(tag->put_Track(7), S_OK);
    EXPECT_EQ(Track(tag), 7);
    EXPECT_EQ(MutagenTexts(path, "TRCK"), std::string("[[\"") + c.written + "\"]]");
  }
}

TEST(FaithfulEdits, ATrackPutKeepsTheTotalLameWrote) {
  if (!LameAvailable() || !MutagenAvailable()) GTEST_SKIP() << "lame or mutagen is not installed";
  TempDir dir;
  std::string path = dir.File("lame.mp3");
  ASSERT_TRUE(LameTaggedFile(path, dir.Path()));
  CComPtr<IVellumTag> tag = LinkedTag(path);
  // The number alone is read from the track text; its total of 12 shows up again in the check
  // after the put.
  EXPECT_EQ(Track(tag), 5);
  ASSERT_EQ(tag->put_Track(7), S_OK);
  EXPECT_EQ(Track(tag), 7);
  EXPECT_EQ(MutagenText(path, "TRCK"), "7/12");
  EXPECT_EQ(MutagenText(path, "TIT2"), "Title");
}

TEST(FaithfulEdits, TheCommentIsAPlainCommentWhenTheTagHasOne) {
  struct Case {
    const char* name;
    std::vector<mp3gen::Frame> frames;
    std::u16string comment;  // what the get reads
    std::string after;       // the comment frames as mutagen reads them after Comment = "New"
  };
  const Case cases[] = {
      {"iTunes frames first",
       {commentFrame(Encoding::Latin1, "eng", "iTunNORM", " 0000017A"),
        commentFrame(Encoding::Latin1, "eng", "iTunSMPB", " 00000000"),
        commentFrame(Encoding::Utf16, "fra", "", "Real")},
       u"Real",
       R"js([["iTunNORM", "eng", " 0000017A"], ["iTunSMPB", "eng", " 00000000"], ["", "fra", "New"]])js"},
      {"empty plain comment passed over, described one not read",
       {commentFrame(Encoding::Latin1, "deu", "", ""), commentFrame(Encoding::Latin1, "eng", "note", "Described"),
        commentFrame(Encoding::Latin1, "spa", "", "Plain")},
       u"Plain",
       R"js([["", "deu", "New"], ["note", "eng", "Described"], ["", "spa", "Plain"]])js"},
      {"only described comments: all of them, as before",
       {commentFrame(Encoding::Latin1, "eng", "iTunNORM", " 0000017A"),
        commentFrame(Encoding::Latin1, "eng", "note", "n")},
       u" 0000017A",
       R"js([["", "eng", "New"], ["note", "eng", "n"]])js"},
      {"no comment: a new one in English", {textFrame("TIT2", "t")}, kNone, R"js([["", "eng", "New"]])js"},
      {"no language code: English",
       {mp3gen::Frame("COMM", {0, 0, 0, 0, 0, 'o', 'l', 'd'})},
       u"old",
       R"js([["", "eng", "New"]])js"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = WriteTaggedFile(dir.File("c.mp3"), c.frames);
    // The ID3v1 record's comment is the comment the get reads.
    std::string copy = WriteTaggedFile(dir.File("v1.mp3"), c.frames);
    ASSERT_EQ(LinkedTag(copy)->SaveV1Tag(), S_OK);
    EXPECT_EQ(Utf16FromUtf8(V1Comment(copy)), c.comment == kNone ? u"" : c.comment);

    CComPtr<IVellumTag> tag = LinkedTag(path);
    EXPECT_EQ(Shown(Get(tag, TextProperty::Comment)), c.comment);
    tag = LinkedTag(path);
    ASSERT_EQ(Put(tag, TextProperty::Comment, u"New"), S_OK);
    EXPECT_EQ(Shown(Get(tag, TextProperty::Comment)), kPutMark + u"New");
    EXPECT_EQ(MutagenComments(path), c.after);
  }
}

TEST(FaithfulEdits, TheCommentOfAnItunesFileWrittenByMutagen) {
  if (!MutagenAvailable()) GTEST_SKIP() << "mutagen is not installed";
  TempDir dir;
  std::string path = dir.File("itunes.mp3");
  ASSERT_TRUE(MutagenWriteItunesComments(path));
  CComPtr<IVellumTag> tag = LinkedTag(path);
  // Read repeatedly, the search goes round the plain comments only.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Shown(Get(tag, TextProperty::Comment)), u"Real comment");
  // The reads above have already moved the search along, and the put must still land on the plain
  // comment and leave the two iTunes ones as they are.
  ASSERT_EQ(Put(tag, TextProperty::Comment, u"New"), S_OK);
  EXPECT_EQ(MutagenComments(path), R"js([["", "fra", "New"], ["iTunNORM", "eng", " 00000174 0000016A 00001A8D"], )js"
                                   R"js(["iTunSMPB", "eng", " 00000000 00000210 000007D0"]])js");
}

TEST(FaithfulEdits, OtherSoftwareReadsThePutValuesAsValues) {
  if (!MutagenAvailable()) GTEST_SKIP() << "mutagen is not installed";
  TempDir dir;
  std::string path = WriteTaggedFile(dir.File("v.mp3"), {textFrame("TIT2", "Old")});
  CComPtr<IVellumTag> tag = LinkedTag(path);
  ASSERT_EQ(Put(tag, TextProperty::Title, u"Song"), S_OK);
  ASSERT_EQ(Put(tag, TextProperty::Year, u"1999"), S_OK);
  ASSERT_EQ(tag->put_Genre(8), S_OK);
  // The session reads what the puts stored; the file holds the plain values.
  EXPECT_EQ(Get(tag, TextProperty::Title), kPutMark + u"Song");
  EXPECT_EQ(Get(tag, TextProperty::Year), kPutMark + u"1999");
  EXPECT_EQ(Genre(tag), 8);
  // The genre put stored a number in brackets; mutagen resolves it to the name, which shows that
  // the field is a well-formed genre reference.
  EXPECT_EQ(MutagenInterpreted(path), "title=Song year=1999 genre=Jazz");
  // Starts as true, so the false below must have been written by the call. Without deferred saving
  // the puts have already reached the file, and nothing is left to save.
  VARIANT_BOOL changed = VARIANT_TRUE;
  ASSERT_EQ(tag->get_HasChanged(&changed), S_OK);
  EXPECT_EQ(changed, VARIANT_FALSE);
}

TEST(FaithfulEdits, TextWithTheDoubledMarkOfOlderSoftwareReadsAndStaysAsItWas) {
  if (!MutagenAvailable()) GTEST_SKIP() << "mutagen is not installed";
  TempDir dir;
  // Byte-order mark, then U+FEFF as part of the text, as earlier puts wrote it.
  std::string path = WriteTaggedFile(
      dir.File("old.mp3"), {mp3gen::Frame("TIT2", {1, 0xFF, 0xFE, 0xFF, 0xFE, 'S', 0, 'o', 0, 'n', 0, 'g', 0}),
                            mp3gen::Frame("TCON", {1, 0xFF, 0xFE, 0xFF, 0xFE, '(', 0, '8', 0, ')', 0})});
  CComPtr<IVellumTag> tag = LinkedTag(path);
  EXPECT_EQ(Get(tag, TextProperty::Title), kPutMark + u"Song");
  EXPECT_EQ(Genre(tag), 8);
  // A put of another property rewrites the tag; the frames it did not touch stay as they were.
  ASSERT_EQ(Put(tag, TextProperty::Album, u"Album"), S_OK);
  EXPECT_EQ(MutagenTexts(path, "TIT2"), R"js([["\ufeffSong"]])js");
  EXPECT_EQ(MutagenTexts(path, "TALB"), R"js([["Album"]])js");
  // An empty put leaves a frame holding just the mark; the file gets a frame holding the
  // encoding and one empty string, with its byte-order mark.
  ASSERT_EQ(Put(tag, TextProperty::Title, u""), S_OK);
  EXPECT_EQ(Get(tag, TextProperty::Title), kPutMark);
  EXPECT_EQ(MutagenTexts(path, "TIT2"), R"js([[""]])js");
  EXPECT_EQ(Get(LinkedTag(path), TextProperty::Title), u"");
}

namespace {
// Builds a file with an ID3v2.2 tag, whose frame IDs have three letters, so callers pass names
// such as TT2 in place of TIT2.
mp3gen::Bytes Version22File(const std::vector<mp3gen::Frame>& frames) {
  mp3gen::Tag tag(2);
  for (const mp3gen::Frame& frame : frames) tag.add(frame);
  tag.padding(32);
  return mp3gen::assembleFile({tag.build(), mp3gen::mpegFrames(4), {}, {}});
}
}  // namespace

TEST(FaithfulEdits, Version22FramesGetTheirVersion23Names) {
  if (!MutagenAvailable()) GTEST_SKIP() << "mutagen is not installed";
  TempDir dir;
  std::string path = dir.File("v22.mp3");
  mp3gen::writeFile(path, Version22File({textFrame("TT2", "Title"), textFrame("TP1", "Artist"), textFrame("TCP", "1"),
                                         textFrame("TS2", "Sort"), textFrame("TAL", "Album")}));
  CComPtr<IVellumTag> tag = LinkedTag(path);
  EXPECT_EQ(FrameCount(tag), 5);
  ASSERT_EQ(Put(tag, TextProperty::Title, u"x"), S_OK);
  // Every frame reaches other software, under the names it knows, in the order they had.
  EXPECT_EQ(MutagenFrameIds(path), "TALB TCMP TIT2 TPE1 TSO2");
  EXPECT_EQ(MutagenText(path, "TCMP"), "1");
  EXPECT_EQ(MutagenText(path, "TSO2"), "Sort");
  EXPECT_EQ(MutagenText(path, "TIT2"), "x");
  std::optional<tagreader::TagReport> written = tagreader::readTagFromFile(path);
  ASSERT_TRUE(written);
  std::string order;
  // A space follows each ID, the last one included, so the expected text ends in a space.
  for (const tagreader::FrameInfo& frame : written->frames) order += frame.id + " ";
  EXPECT_EQ(order, "TIT2 TPE1 TCMP TSO2 TALB ");
  CComPtr<IVellumTag> reread = LinkedTag(path);
  // The count is checked again on a new object, because a frame written under a bad ID would be
  // lost on reading, and perhaps the ones after it too.
  EXPECT_EQ(FrameCount(reread), 5);
  std::vector<std::u16string> names = FrameNames(reread);
  ASSERT_EQ(names.size(), 5u);
  EXPECT_EQ(Get(reread, TextProperty::Album), u"Album");
}

TEST(FaithfulEdits, AFrameWithoutAVersion23NameIsNeverWrittenWithoutAnId) {
  const HRESULT kWriteFailure = HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);
  TempDir dir;
  struct Case {
    const char* name;
    std::function<HRESULT(IVellumTag*)> change;
  } cases[] = {
      {"an experimental ID3v2.2 frame", [](IVellumTag* t) { return Put(t, TextProperty::Title, u"x"); }},
      {"a frame the library keeps no ID3v2.3 name for",
       [](IVellumTag* t) {
         CComPtr<IVellumFrame> frame;
         t->FindFrame(ID3_METACRYPTO, VARIANT_TRUE, &frame);
         return t->SaveV2Tag();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir.File("x.mp3");
    bool experimental = std::string(c.name).find("experimental") != std::string::npos;
    mp3gen::writeFile(
        path, experimental ? Version22File({textFrame("TT2", "T"), textFrame("XYZ", "e"), textFrame("TAL", "A")})
                           : mp3gen::assembleFile(
                                 {mp3gen::Tag(3).add(textFrame("TIT2", "T")).build(), mp3gen::mpegFrames(4), {}, {}}));
    mp3gen::Bytes before = ReadBytes(path);
    CComPtr<IVellumTag> tag = LinkedTag(path);
    EXPECT_EQ(c.change(tag), kWriteFailure);
    EXPECT_NE(TakeErrorRecord().description.find(u"cannot be rewritten safely"), std::u16string::npos);
    EXPECT_EQ(ReadBytes(path), before);
  }
}

TEST(FaithfulEdits, ASaveIsWrittenOnlyWhenTheReaderReadsItBackFrameForFrame) {
  // Two frames as rendered, and the tag built around them.
  mp3gen::Bytes first = textFrame("TIT2", "abc").serialise(3), second = textFrame("TALB", "de").serialise(3);
  mp3gen::Bytes frames = first;
  frames.insert(frames.end(), second.begin(), second.end());
  std::vector<RenderedFrame> rendered = {{"TIT2", 0, first.size()}, {"TALB", first.size(), second.size()}};
  struct Case {
    const char* name;
    std::function<void(mp3gen::Bytes&, std::vector<RenderedFrame>&)> spoil;
    bool readsBack;
  } cases[] = {
      {"as rendered", [](mp3gen::Bytes&, std::vector<RenderedFrame>&) {}, true},
      {"no frame ID",
       [](mp3gen::Bytes& b, std::vector<RenderedFrame>& r) {
         std::fill(b.begin(), b.begin() + 4, 0);
         r[0].id.assign(4, '\0');
       },
       false},
      {"a frame ID with a bad character",
       [](mp3gen::Bytes& b, std::vector<RenderedFrame>& r) {
         b[3] = 0x7f;
         r[0].id[3] = 0x7f;
       },
       false},
      {"a size past the tag", [&](mp3gen::Bytes& b, std::vector<RenderedFrame>&) { b[first.size() + 7] = 0x70; },
       false},
      {"a size shorter than rendered", [](mp3gen::Bytes& b, std::vector<RenderedFrame>&) { b[7] -= 1; }, false},
      {"a frame the render does not know of", [](mp3gen::Bytes&, std::vector<RenderedFrame>& r) { r.pop_back(); },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mp3gen::Bytes spoilt = frames;
    std::vector<RenderedFrame> list = rendered;
    c.spoil(spoilt, list);
    for (bool unsync : {false, true})
      EXPECT_EQ(ReadsBackFrameForFrame(BuildTag(spoilt, unsync, 64), list), c.readsBack) << "unsync " << unsync;
  }
}

TEST(FaithfulEdits, APutOnAFileOfOtherSoftwareChangesOnlyItsFrame) {
  if (!LameAvailable() || !FfmpegAvailable() || !MutagenAvailable())
    GTEST_SKIP() << "lame, ffmpeg or mutagen is not installed";
  TempDir dir;
  struct Change {
    const char* id;
    std::function<HRESULT(IVellumTag*)> put;
    const char* shown;  // the new frame's text as mutagen shows it
  };
  const Change puts[] = {
      {"TIT2", [](IVellumTag* t) { return Put(t, TextProperty::Title, u"New \u00e9"); }, "text=['New \\xe9']"},
      {"TYER", [](IVellumTag* t) { return Put(t, TextProperty::Year, u"2001"); }, "text=['2001']"},
      {"COMM", [](IVellumTag* t) { return Put(t, TextProperty::Comment, u"Said"); }, "desc='', text=['Said']"},
      {"TCON", [](IVellumTag* t) { return t->put_Genre(17); }, "text=['(17)']"},
      {"TRCK", [](IVellumTag* t) { return t->put_Track(7); }, "text=['7"},
  };
  const std::pair<const char*, std::function<bool(const std::string&)>> writers[] = {
      {"lame", [&](const std::string& path) { return LameTaggedFile(path, dir.Path()); }},
      {"ffmpeg", [&](const std::string& path) { return FfmpegTaggedFile(path, dir.Path(), 3, false); }},
  };
  for (const auto& [writer, write] : writers)
    for (const Change& p : puts) {
      SCOPED_TRACE(std::string(writer) + " " + p.id);
      std::string path = dir.File("w.mp3");
      ASSERT_TRUE(write(path));
      std::vector<std::string> before = MutagenFrames(path);
      ASSERT_EQ(p.put(LinkedTag(path)), S_OK);
      std::vector<std::string> after = MutagenFrames(path);
      // The other frames as they were, in their order; the put's frame holds the new value.
      auto others = [&](std::vector<std::string> frames) {
        std::erase_if(frames, [&](const std::string& f) { return f.rfind(p.id, 0) == 0; });
        return frames;
      };
      EXPECT_EQ(others(after), others(before));
      auto changed =
          std::find_if(after.begin(), after.end(), [&](const std::string& f) { return f.rfind(p.id, 0) == 0; });
      ASSERT_NE(changed, after.end());
      EXPECT_NE(changed->find(p.shown), std::string::npos) << *changed;
    }
}
