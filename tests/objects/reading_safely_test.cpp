/*
 * Links tags to files with mixed encodings, compressed frames, damaged sizes and an ID3v1 record,
 * then checks what is read and what a save does to the file. A save writes only when the tag
 * differs from its saved state, so the tests change something first when they need a rewrite.
 * Results are confirmed from outside the tag, through mutagen and by comparing file bytes. One
 * test drives the library's text fields directly, without a tag object.
 */
#include <gtest/gtest.h>

#include <functional>

#include "id3/library_text.h"
#include "objects/field_support.h"
#include "objects/fixtures.h"
#include "objects/mutagen_view.h"
#include "objects/object_support.h"
#include "objects/property_support.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"

using mp3gen::Bytes;
using mp3gen::Encoding;
using mp3gen::textFrame;

namespace {
std::string WriteFile(const std::string& path, const mp3gen::Tag& tag, const Bytes& id3v1 = {}) {
  // The third part stays empty, and an empty id3v1 adds no record, so such a file ends with its
  // audio.
  mp3gen::writeFile(path, mp3gen::assembleFile({tag.build(), mp3gen::mpegFrames(6), {}, id3v1}));
  return path;
}

// Changes a setting, so that a save writes the tag again.
void SaveRewritten(IVellumTag* tag) {
  // A failed ASSERT leaves this helper only; the calling test goes on.
  ASSERT_EQ(tag->put_Padding(VARIANT_FALSE), S_OK);
  ASSERT_EQ(tag->SaveV2Tag(), S_OK);
}

// The audio of a file: everything after its ID3v2 tag.
Bytes AudioOf(const Bytes& file) {
  // The header is 10 bytes, and its size field holds 7 bits in each of four bytes: 0, 0, 2, 1
  // means 2 * 128 + 1 = 257, so the audio starts at 267. The file must begin with an ID3v2 tag
  // that has no footer.
  size_t size = 10 + ((file[6] << 21) | (file[7] << 14) | (file[8] << 7) | file[9]);
  return Bytes(file.begin() + static_cast<std::ptrdiff_t>(size), file.end());
}

CComPtr<IVellumFrame> FrameOfId(IVellumTag* tag, eID3FrameTypes id) {
  CComPtr<IVellumFrame> frame;
  // VARIANT_FALSE asks for a lookup without adding a frame, so the pointer stays null when the tag
  // has none.
  tag->FindFrame(id, VARIANT_FALSE, &frame);
  return frame;
}
}  // namespace

TEST(ReadingSafely, Id3v1DoesNotDamageUtf16Frames) {
  TempDir dir;
  mp3gen::Tag v2(3);
  v2.add(textFrame("TIT2", "Bj\xc3\xb6rk", Encoding::Utf16))
      .add(textFrame("TPE1", "\xd0\x9d\xd0\xbe\xd1\x87\xd1\x8c", Encoding::Utf16, mp3gen::Bom::BigEndian))
      .add(textFrame("TALB", "Homog\xc3\xa9nic", Encoding::Utf16))
      .padding(100);
  mp3gen::Id3v1 v1;
  // Title, artist and album contradict the ID3v2 frames, so a record that overwrote them would
  // show in the texts read back below.
  v1.title = "Other";
  v1.artist = "Someone";
  v1.album = "Else";
  v1.comment = "from v1";
  std::string path = WriteFile(dir.File("v1v2.mp3"), v2, mp3gen::id3v1(v1));
  Bytes before = ReadBytes(path);

  CComPtr<IVellumTag> tag = LinkedTag(path);
  EXPECT_EQ(FrameCount(tag), 4);  // the ID3v1 comment is the one frame the ID3v2 tag lacks
  VARIANT_BOOL v1Present = VARIANT_FALSE;
  tag->get_HasV1Tag(&v1Present);
  EXPECT_EQ(v1Present, VARIANT_TRUE);
  SaveRewritten(tag);

  EXPECT_EQ(MutagenText(path, "TIT2"), "Bj\xc3\xb6rk");
  EXPECT_EQ(MutagenText(path, "TPE1"), "\xd0\x9d\xd0\xbe\xd1\x87\xd1\x8c");
  EXPECT_EQ(MutagenText(path, "TALB"), "Homog\xc3\xa9nic");
  EXPECT_EQ(MutagenText(path, "COMM"), "from v1");
  // AudioOf runs to the end of the file, so this also shows that the ID3v1 record was left alone.
  EXPECT_EQ(AudioOf(ReadBytes(path)), AudioOf(before));
}

TEST(ReadingSafely, CompressedFramesReadWithinTheirCaps) {
  TempDir dir;
  // The declared size must cover the data: 300 bytes declared as 100 drop the frame, as does a
  // declared size near 4 GB for three letters. Stray bytes after sound data do no harm.
  struct Case {
    const char* name;
    mp3gen::Frame title;
    bool kept;
  } cases[] = {
      {"sound", textFrame("TIT2", std::string(200, 'x')).compressed(), true},
      {"huge declared size", textFrame("TIT2", "abc").compressed(0xFFFFFFF0u), false},
      {"data longer than declared", textFrame("TIT2", std::string(300, 'y')).compressed(100), false},
      {"garbage after the data", textFrame("TIT2", "abc").compressed(std::nullopt, Bytes{1, 2, 3}), true},
  };
  // The cases are not const because each title is moved into its tag, so a case can run only once.
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    mp3gen::Tag v2(3);
    v2.add(std::move(c.title)).add(textFrame("TALB", "plain")).padding(50);
    std::string path = WriteFile(dir.File("c.mp3"), v2);
    Bytes before = ReadBytes(path);
    CComPtr<IVellumTag> tag = LinkedTag(path);
    CComPtr<IVellumFrame> title = FrameOfId(tag, ID3_TITLE);
    EXPECT_EQ(static_cast<bool>(title), c.kept);
    // A frame that is dropped must not take its neighbour with it.
    EXPECT_TRUE(FrameOfId(tag, ID3_ALBUM));
    // Without a change the save would have nothing to write and could not show whether a rewrite
    // is refused.
    ASSERT_EQ(tag->put_Padding(VARIANT_FALSE), S_OK);
    HRESULT saved = tag->SaveV2Tag();
    if (c.kept) {
      EXPECT_EQ(saved, S_OK);
      VARIANT_BOOL compressed = VARIANT_FALSE;
      title->get_Compressed(&compressed);
      EXPECT_EQ(compressed, VARIANT_TRUE);
      EXPECT_NE(MutagenText(path, "TIT2"), "<none>");
    } else {
      // A frame left out: rewriting the tag would lose it.
      EXPECT_EQ(saved, HRESULT_FROM_WIN32(ERROR_WRITE_FAULT));
      EXPECT_NE(TakeErrorRecord().description.find(u"cannot be rewritten safely"), std::u16string::npos);
      EXPECT_EQ(ReadBytes(path), before);
    }
  }
}

TEST(ReadingSafely, ACompressedFrameTheServerSavedReadsBack) {
  TempDir dir;
  mp3gen::Tag v2(3);
  v2.add(textFrame("TIT2", "Title")).add(textFrame("TALB", std::string(500, 'a'))).padding(10);
  std::string path = WriteFile(dir.File("s.mp3"), v2);
  {
    // The scope releases this tag before the file is linked again, so the second tag has to read
    // the compressed frame from the file.
    CComPtr<IVellumTag> tag = LinkedTag(path);
    ASSERT_EQ(FrameOfId(tag, ID3_ALBUM)->put_Compressed(VARIANT_TRUE), S_OK);
    ASSERT_EQ(tag->SaveV2Tag(), S_OK);
  }
  CComPtr<IVellumTag> again = LinkedTag(path);
  CComPtr<IVellumFrame> album = FrameOfId(again, ID3_ALBUM);
  ASSERT_TRUE(album);
  VARIANT_BOOL compressed = VARIANT_FALSE;
  album->get_Compressed(&compressed);
  EXPECT_EQ(compressed, VARIANT_TRUE);
  EXPECT_EQ(MutagenText(path, "TALB"), std::string(500, 'a'));
}

TEST(ReadingSafely, Utf8AndUtf16BigEndianInAV23TagAreKeptBySaving) {
  TempDir dir;
  mp3gen::Tag v2(3);
  // UTF-8 and UTF-16 without a mark came with ID3v2.4, but this tag is version 3. The euro sign
  // and the Cyrillic letters have no Latin-1 form, so a save that fell back to Latin-1 would lose
  // them.
  v2.add(textFrame("TIT2", "Caf\xc3\xa9 \xe2\x82\xac", Encoding::Utf8))
      .add(textFrame("TPE1", "\xd0\x9d\xd0\xbe\xd1\x87\xd1\x8c", Encoding::Utf16BE))
      .add(mp3gen::commentFrame(Encoding::Utf8, "eng", "d\xc3\xa9sc", "t\xc3\xa9xt"));
  std::string path = WriteFile(dir.File("u.mp3"), v2);
  CComPtr<IVellumTag> tag = LinkedTag(path);
  EXPECT_EQ(FrameCount(tag), 3);
  SaveRewritten(tag);
  EXPECT_EQ(MutagenText(path, "TIT2"), "Caf\xc3\xa9 \xe2\x82\xac");
  EXPECT_EQ(MutagenText(path, "TPE1"), "\xd0\x9d\xd0\xbe\xd1\x87\xd1\x8c");
  EXPECT_EQ(MutagenText(path, "COMM"), "t\xc3\xa9xt");
}

TEST(ReadingSafely, SavingTwiceWritesOnce) {
  TempDir dir;
  mp3gen::Tag v2(3);
  v2.add(textFrame("TIT2", "T")).padding(64);
  std::string path = WriteFile(dir.File("t.mp3"), v2);
  CComPtr<IVellumTag> tag = LinkedTag(path);
  // Starts as the opposite of the expected answer, so a getter that writes nothing fails the
  // check.
  VARIANT_BOOL changed = VARIANT_TRUE;
  tag->get_HasChanged(&changed);
  EXPECT_EQ(changed, VARIANT_FALSE);
  Bytes before = ReadBytes(path);
  EXPECT_EQ(tag->SaveV2Tag(), S_OK);
  EXPECT_EQ(ReadBytes(path), before);  // nothing changed, nothing written
  CComPtr<IVellumFrame> added;
  // VARIANT_TRUE adds the missing album frame, and that alone must count as a change.
  tag->FindFrame(ID3_ALBUM, VARIANT_TRUE, &added);
  tag->get_HasChanged(&changed);
  EXPECT_EQ(changed, VARIANT_TRUE);
  EXPECT_EQ(tag->SaveV2Tag(), S_OK);
  tag->get_HasChanged(&changed);
  EXPECT_EQ(changed, VARIANT_FALSE);
  EXPECT_EQ(AudioOf(ReadBytes(path)), AudioOf(before));
}

TEST(ReadingSafely, CommonFramesOfOtherSoftwareAreKeptAndRewritten) {
  // Mutagen also writes the input here, so without it there is nothing to read.
  if (!MutagenAvailable()) GTEST_SKIP() << "mutagen is not installed";
  TempDir dir;
  std::string path = dir.File("common.mp3");
  std::string written = MutagenWriteCommonFrames(path);
  CComPtr<IVellumTag> tag = LinkedTag(path);
  EXPECT_EQ(FrameCount(tag), 18);
  SaveRewritten(tag);  // none of them makes the tag unsafe to rewrite
  EXPECT_EQ(MutagenFrameIds(path), written);
  EXPECT_EQ(MutagenText(path, "USLT"), "lyrics here");
}

TEST(ReadingSafely, Utf16TextReadsInEitherByteOrder) {
  TempDir dir;
  // The bodies are raw bytes so that mark, order and length can be set freely. U+041D is 0x1D,
  // 0x04 in little-endian and 0x04, 0x1D in big-endian order; the closing 0, 0 of the first case
  // ends the text and is not part of the title.
  struct Case {
    const char* name;
    Bytes body;  // the TIT2 frame's bytes: encoding, then text
    std::u16string title;
  } cases[] = {
      {"little-endian mark", {1, 0xFF, 0xFE, 'A', 0, 0x1D, 0x04, 0, 0}, u"A\u041d"},
      {"big-endian mark", {1, 0xFE, 0xFF, 0, 'A', 0x04, 0x1D}, u"A\u041d"},
      {"no mark: big-endian, as the library reads it", {1, 0, 'A', 0x04, 0x1D}, u"A\u041d"},
      {"odd length: the last byte is no character", {1, 0xFF, 0xFE, 'A', 0, 'B'}, u"A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mp3gen::Tag v2(3);
    v2.add(mp3gen::Frame("TIT2", c.body));
    CComPtr<IVellumTag> tag = LinkedTag(WriteFile(dir.File("b.mp3"), v2));
    EXPECT_EQ(Get(tag, TextProperty::Title).value_or(u"<none>"), c.title);
  }
}

TEST(LibraryText, Utf16CrossesTheLibraryInTheRightOrder) {
  ID3_Frame frame(ID3FID_TITLE);
  ID3_Field& text = *frame.GetField(ID3FN_TEXT);
  ASSERT_TRUE(WriteUnicodeField(text, u"\u041d\u00e9A"));
  EXPECT_EQ(ReadUnicodeField(text), u"\u041d\u00e9A");
  // Programs that passed host-order units to the library stored a swapped U+FEFF first.
  const unicode_t swappedWriter[] = {0xFEFF, 0x0041, 0};
  text.Set(swappedWriter);
  // The mark stays in the text as its first character, while the A behind it is still read in the
  // right order.
  EXPECT_EQ(ReadUnicodeField(text), u"\ufeffA");
  // Items count from 1 and are parted by nulls. The length 7 is passed because the constructor
  // would otherwise stop at the first null. Index 0 and an index past the end give an empty text.
  EXPECT_EQ(TextItem(std::u16string(u"one\0two", 7), 2), u"two");
  EXPECT_EQ(TextItem(std::u16string(u"one"), 0), u"");
  EXPECT_EQ(TextItem(std::u16string(u"one"), 2), u"");
}

// The tag keeps a digest of its state as saved: every change a save would write shows in
// HasChanged, whatever object made it, and a change undone does not.
TEST(ReadingSafely, HasChangedSeesEveryChangeASaveWouldWrite) {
  TempDir dir;
  Bytes picture(5000);
  // Gives the bytes a varied pattern that wraps at 256: byte 4000 is 124000 mod 256 = 96.
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint8_t>(i * 31);
  mp3gen::Tag v2(3);
  v2.add(textFrame("TIT2", "Title")).add(mp3gen::pictureFrame("image/png", 3, "cover", picture)).padding(64);
  struct Case {
    const char* name;
    std::function<void(IVellumTag*)> change;
    bool changed;
  } cases[] = {
      {"one picture byte",
       [&](IVellumTag* tag) {
         Bytes other = picture;
         // Flips one bit far into the data, 96 to 97, so a digest of the size or the first bytes
         // alone would miss it.
         other[4000] ^= 1;
         VARIANT bytes = ByteArrayVariant(other);
         EXPECT_EQ(FieldOf(ItemAt(tag, 1), ID3_FIELD_DATA)->put_Binary(bytes), S_OK);
         // The variant owns the byte array built for it, so it is cleared once the field has been
         // given the bytes.
         VariantClear(&bytes);
       },
       true},
      {"the title's text",
       [](IVellumTag* tag) {
         // The new title is as long as the old one, so its length cannot give the change away.
         EXPECT_EQ(FieldOf(ItemAt(tag, 0), ID3_FIELD_TEXT)->put_Text(1, CComBSTR(OLESTR("Titlf"))), S_OK);
       },
       true},
      {"the picture type",
       [](IVellumTag* tag) { EXPECT_EQ(FieldOf(ItemAt(tag, 1), ID3_FIELD_PICTURETYPE)->put_Long(4), S_OK); }, true},
      {"compression", [](IVellumTag* tag) { EXPECT_EQ(ItemAt(tag, 1)->put_Compressed(VARIANT_TRUE), S_OK); }, true},
      {"padding", [](IVellumTag* tag) { EXPECT_EQ(tag->put_Padding(VARIANT_FALSE), S_OK); }, true},
      {"a frame removed", [](IVellumTag* tag) { EXPECT_EQ(tag->RemoveFrameByNum(0), S_OK); }, true},
      {"a byte changed and changed back",
       [&](IVellumTag* tag) {
         // Each pass starts from the original picture: byte 10 goes from 54 to 55 and then back to
         // 54. The tag must compare states, not remember that a put took place.
         for (uint8_t delta : {1, 0}) {
           Bytes other = picture;
           other[10] = static_cast<uint8_t>(other[10] + delta);
           VARIANT bytes = ByteArrayVariant(other);
           EXPECT_EQ(FieldOf(ItemAt(tag, 1), ID3_FIELD_DATA)->put_Binary(bytes), S_OK);
           VariantClear(&bytes);
         }
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Writes the file anew, so a case does not start from what the one before it saved.
    std::string path = WriteFile(dir.File("h.mp3"), v2);
    CComPtr<IVellumTag> tag = LinkedTag(path);
    c.change(tag);
    VARIANT_BOOL changed = VARIANT_FALSE;
    EXPECT_EQ(tag->get_HasChanged(&changed), S_OK);
    EXPECT_EQ(changed, c.changed ? VARIANT_TRUE : VARIANT_FALSE);
    Bytes before = ReadBytes(path);
    EXPECT_EQ(tag->SaveV2Tag(), S_OK);
    // Ties HasChanged to the file in both directions: the save alters bytes exactly when a change
    // was reported.
    EXPECT_EQ(ReadBytes(path) != before, c.changed);
    tag->get_HasChanged(&changed);
    EXPECT_EQ(changed, VARIANT_FALSE);
  }
}
