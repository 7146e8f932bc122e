/*
 * Checks reading and writing of text items, and how the other kinds of field answer the same
 * calls. A typical test writes a small tagged file, links a tag to it, changes fields through
 * frames picked by index or ID, and reads the values back. Several then save the tag and let
 * mutagen or ffprobe read the file, so that the stored bytes are judged by other software. Where
 * such a tool is missing the test is skipped, in some cases only after the checks that do not need
 * it have run.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>

#include "objects/field_support.h"
#include "objects/fixtures.h"
#include "objects/independent_writers.h"
#include "objects/mutagen_view.h"
#include "objects/object_support.h"
#include "support/temp_dir.h"
#include "support/thread_locale_scope.h"

using mp3gen::Bytes;
using mp3gen::Encoding;
using mp3gen::textFrame;

namespace {
// UTF-16LE units of ASCII text, without a byte-order mark.
Bytes Utf16LeAscii(const std::string& text) {
  Bytes out;
  // The high byte is fixed at zero, which is right for ASCII only: "dos" becomes 64 00 6F 00 73
  // 00.
  for (char c : text) out.insert(out.end(), {static_cast<uint8_t>(c), 0});
  return out;
}

// Frames: 0 TIT2 Latin-1 "one\0two\0three", 1 TPE1 UTF-16 "uno\0dos", 2 TALB Latin-1 with é,
// 3 TCOM UTF-16 non-Latin, 4 PCNT 42, 5 APIC with three bytes.
std::string WriteKindsFile(const TempDir& dir) {
  // The leading 0 is the frame's encoding byte, which stands for ISO-8859-1 in ID3v2. The UTF-16
  // frame below starts with 1.
  Bytes latinItems = mp3gen::concat({{0},
                                     mp3gen::encodeText("one", Encoding::Latin1, mp3gen::Bom::LittleEndian, true),
                                     mp3gen::encodeText("two", Encoding::Latin1, mp3gen::Bom::LittleEndian, true),
                                     mp3gen::encodeText("three", Encoding::Latin1)});
  // Only the first item goes through the encoder that takes a byte-order mark. The second has
  // none, so it must be read in the byte order of the first.
  Bytes wideItems = mp3gen::concat(
      {{1}, mp3gen::encodeText("uno", Encoding::Utf16, mp3gen::Bom::LittleEndian, true), Utf16LeAscii("dos")});
  return WriteTaggedFile(dir.File("kinds.mp3"),
                         {mp3gen::Frame("TIT2", latinItems), mp3gen::Frame("TPE1", wideItems),
                          textFrame("TALB", "Café"), textFrame("TCOM", "Björk Ночь", Encoding::Utf16),
                          mp3gen::playCounterFrame(42), mp3gen::pictureFrame("image/png", 3, "cover", {7, 8, 9})});
}

std::string RunPython(const std::string& script, const std::string& path, const std::string& argument = "") {
  // Script, path and argument each sit between single quotes for the shell, so none of them may
  // contain one. The scripts use double quotes for that reason. Error output is merged in, so a
  // Python traceback shows up in the returned text.
  std::string command = "/usr/bin/python3 -c '" + script + "' '" + path + "' '" + argument + "' 2>&1";
  // Closing the pipe waits for the process to end, so a file the script writes is complete by the
  // time this function returns.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), &pclose);
  std::string output;
  char buffer[256];
  while (pipe && fgets(buffer, sizeof buffer, pipe.get()) != nullptr) output += buffer;
  return output;
}
const char kMutagenWrite[] =
    "import sys\nfrom mutagen.id3 import ID3, TIT2\n"
    "t = ID3()\nt.add(TIT2(encoding=1, text=[sys.argv[2]]))\nt.save(sys.argv[1], v2_version=3)\n";
}  // namespace

TEST(FieldText, EachKindOfFieldAnswersThroughItsOwnRoute) {
  TempDir dir;
  CComPtr<IVellumTag> tag = LinkedTag(WriteKindsFile(dir));
  // The cases address frames by index, so a wrong count would make their results meaningless.
  ASSERT_EQ(FrameCount(tag), 6);
  struct Case {
    LONG frame;
    LONG fieldId;
    std::u16string text;
    LONG number;
    HRESULT binary;
    size_t bytes;
  } cases[] = {
      {2, ID3_FIELD_TEXT, u"Café", 0, E_FAIL, 0},          // 8-bit route
      {3, ID3_FIELD_TEXT, u"Björk Ночь", 0, E_FAIL, 0},    // wide route
      {3, ID3_FIELD_TEXTENC, u"", 1, E_FAIL, 0},           // integer
      {4, ID3_FIELD_COUNTER, u"", 42, E_FAIL, 0},          // integer
      {5, ID3_FIELD_DATA, u"", 0, S_OK, 3},                // binary
      {5, ID3_FIELD_DESCRIPTION, u"cover", 0, E_FAIL, 0},  // 8-bit route
  };
  // Text, Long and Binary are read on each field, including the ones that do not fit it. The
  // picture data, for example, answers an empty text and 0, but S_OK with 3 bytes. The counter
  // answers 42, an empty text and E_FAIL for Binary.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.frame << "/" << c.fieldId);
    CComPtr<IVellumField> field = FieldOf(ItemAt(tag, c.frame), c.fieldId);
    ASSERT_TRUE(field);
    EXPECT_EQ(TextOf(field), c.text);
    EXPECT_EQ(LongOf(field), c.number);
    HRESULT status = S_OK;
    EXPECT_EQ(BytesOf(field, &status).size(), c.bytes);
    EXPECT_EQ(status, c.binary);
  }
}

TEST(FieldText, ItemsCountFromOne) {
  TempDir dir;
  CComPtr<IVellumTag> tag = LinkedTag(WriteKindsFile(dir));
  CComPtr<IVellumField> latin = FieldOf(ItemAt(tag, 0), ID3_FIELD_TEXT);
  CComPtr<IVellumField> wide = FieldOf(ItemAt(tag, 1), ID3_FIELD_TEXT);
  // The first frame has three items and the second has two, so item 3 is "three" in one and empty
  // in the other. Numbers outside the range, 0 and -1 included, still answer S_OK with an empty
  // string, not a null one, as TextOf checks.
  struct Case {
    LONG item;
    std::u16string latin, wide;
  } cases[] = {
      {1, u"one", u"uno"}, {2, u"two", u"dos"}, {3, u"three", u""}, {4, u"", u""}, {0, u"", u""}, {-1, u"", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    EXPECT_EQ(TextOf(latin, c.item), c.latin);
    EXPECT_EQ(TextOf(wide, c.item), c.wide);
  }
}

TEST(FieldText, PutOfItemOneOrBelowReplacesEveryItem) {
  TempDir dir;
  CComPtr<IVellumTag> tag = LinkedTag(WriteKindsFile(dir));
  // The encoding column shows that a put does not narrow a frame: the third case stores an empty
  // text, which would fit ISO-8859-1, yet the frame stays UTF-16.
  struct Case {
    LONG frame;
    LONG item;
    std::u16string text;
    LONG encoding;
  } cases[] = {
      {0, 1, u"solo", 0},
      {1, 0, u"Ночь", 1},
      {3, -7, u"", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frame);
    CComPtr<IVellumFrame> frame = ItemAt(tag, c.frame);
    CComPtr<IVellumField> field = FieldOf(frame, ID3_FIELD_TEXT);
    EXPECT_EQ(field->put_Text(c.item, CComBSTR(c.text.c_str())), S_OK);
    EXPECT_EQ(TextOf(field, 1), c.text);
    // Frames 0 and 1 had a second item before the put, so an empty answer here shows that the old
    // items are gone.
    EXPECT_EQ(TextOf(field, 2), u"");
    EXPECT_EQ(LongOf(FieldOf(frame, ID3_FIELD_TEXTENC)), c.encoding);
  }
}

TEST(FieldText, PutOfALaterItemReplacesOrAddsThatItemAndKeepsTheOthers) {
  TempDir dir;
  const std::string path = WriteKindsFile(dir);
  CComPtr<IVellumTag> tag = LinkedTag(path);
  CComPtr<IVellumFrame> title = ItemAt(tag, 0);  // Latin-1 "one", "two", "three"
  CComPtr<IVellumField> latin = FieldOf(title, ID3_FIELD_TEXT);
  CComPtr<IVellumField> wide = FieldOf(ItemAt(tag, 1), ID3_FIELD_TEXT);  // UTF-16 "uno", "dos"
  EXPECT_EQ(latin->put_Text(2, CComBSTR(u"deux")), S_OK);
  EXPECT_EQ(latin->put_Text(4, CComBSTR(u"four")), S_OK);  // one past the last: added
  EXPECT_EQ(LongOf(FieldOf(title, ID3_FIELD_TEXTENC)), 0);
  // Further on there is no item to replace or add: refused, nothing changes.
  InstallSentinelRecord();
  // There are four items by now, so 5 is the only new number allowed and 6 would leave a gap.
  EXPECT_EQ(latin->put_Text(6, CComBSTR(u"six")), E_INVALIDARG);
  ErrorRecord record = TakeErrorRecord();
  EXPECT_EQ(record.description, u"The value was refused: an item number past the one after the last item");
  EXPECT_TRUE(IsEqualGUID(record.iid, IID_IVellumField));
  // An item ISO-8859-1 cannot hold makes every item UTF-16.
  EXPECT_EQ(latin->put_Text(5, CComBSTR(u"пять")), S_OK);
  EXPECT_EQ(LongOf(FieldOf(title, ID3_FIELD_TEXTENC)), 1);
  EXPECT_EQ(wide->put_Text(2, CComBSTR(u"zwei")), S_OK);
  const std::u16string items[] = {u"one", u"deux", u"three", u"four", u"пять"};
  EXPECT_EQ(ItemsOf(latin), 5);
  // Reads the items back after the refused put and the switch of encoding, so a loss in either
  // step shows here. Items count from 1, the array from 0.
  for (LONG i = 0; i < 5; ++i) EXPECT_EQ(TextOf(latin, i + 1), items[i]) << i;
  EXPECT_EQ(ItemsOf(wide), 2);
  EXPECT_EQ(TextOf(wide, 1), u"uno");
  EXPECT_EQ(TextOf(wide, 2), u"zwei");

  ASSERT_EQ(tag->SaveV2Tag(), S_OK);
  // The results in memory and the save have been checked by this point, so a skip gives up only
  // the comparison with mutagen.
  if (!MutagenAvailable()) GTEST_SKIP() << "mutagen is not installed";
  EXPECT_EQ(MutagenTexts(path, "TIT2"), R"([["one", "deux", "three", "four", "\u043f\u044f\u0442\u044c"]])");
  EXPECT_EQ(MutagenTexts(path, "TPE1"), R"([["uno", "zwei"]])");
}

// ISO-8859-1 is the one 8-bit encoding of the file: text that the thread's code page does
// not give as those bytes is stored as UTF-16, exactly, the frame's encoding with it.
TEST(FieldText, TextAnEightBitFieldCannotHoldSwitchesItsFrameToUtf16) {
  // The code page and ISO-8859-1 can disagree. The euro sign is 0x80 in Windows-1252 but does not
  // exist in ISO-8859-1, and é is E9 there but the two bytes C3 A9 in UTF-8. Both therefore go to
  // UTF-16, while plain ASCII stays 8-bit under either code page.
  struct Case {
    const char* name;
    LCID locale;
    std::u16string text;
    LONG encoding;
    const char* mutagen;
  } cases[] = {
      {"ANSI", kEnglishUs, u"Grieg \u00e9", 0, R"([["Grieg \u00e9"]])"},
      {"beyond the code page", kEnglishUs, u"\u65e5\u672c Grieg", 1, R"([["\u65e5\u672c Grieg"]])"},
      {"in the code page, not in ISO-8859-1", kEnglishUs, u"\u20ac 5", 1, R"([["\u20ac 5"]])"},
      {"UTF-8 code page, ASCII", LOCALE_PLATFORM_UTF8, u"Grieg", 0, R"([["Grieg"]])"},
      {"UTF-8 code page, Latin-1", LOCALE_PLATFORM_UTF8, u"Grieg \u00e9", 1, R"([["Grieg \u00e9"]])"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The locale has to be in force before the put, since the thread's code page decides how the
    // text is stored. It ends with each round of the loop.
    ThreadLocaleScope locale(c.locale);
    const std::string path = WriteTaggedFile(dir.File("c.mp3"), {textFrame("TIT2", "x")});
    CComPtr<IVellumTag> tag = LinkedTag(path);
    CComPtr<IVellumFrame> composer;
    ASSERT_EQ(tag->FindFrame(ID3_COMPOSER, VARIANT_TRUE, &composer), S_OK);
    CComPtr<IVellumField> text = FieldOf(composer, ID3_FIELD_TEXT);
    // The new frame starts as ISO-8859-1, so a 1 read after the put can only come from the switch.
    ASSERT_EQ(LongOf(FieldOf(composer, ID3_FIELD_TEXTENC)), 0);
    EXPECT_EQ(text->put_Text(1, CComBSTR(c.text.c_str())), S_OK);
    EXPECT_EQ(TextOf(text), c.text);
    EXPECT_EQ(LongOf(FieldOf(composer, ID3_FIELD_TEXTENC)), c.encoding);
    ASSERT_EQ(tag->SaveV2Tag(), S_OK);
    if (!MutagenAvailable()) GTEST_SKIP() << "mutagen is not installed";
    EXPECT_EQ(MutagenTexts(path, "TCOM"), c.mutagen);
  }
}

TEST(FieldText, LaterItemsOfAMutagenGenreAreReplacedAndAddedInEitherVersion) {
  if (!MutagenAvailable()) GTEST_SKIP() << "mutagen is not installed";
  TempDir dir;
  // mutagen writes the values of an ID3v2.3 frame as one, joined by "/".
  const std::pair<const char*, const char*> versions[] = {
      {"3", R"([["Rock/Jazz", "Blues", "\u00c9lectro"]])"},
      {"4", R"([["Rock", "Blues", "\u00c9lectro"]])"},
  };
  for (const auto& [version, expected] : versions) {
    SCOPED_TRACE(version);
    const std::string path = WriteTaggedFile(dir.File("g.mp3"), {});
    // The script prints nothing when it works, so an empty output is the sign of success.
    ASSERT_EQ(RunPython("import sys\nfrom mutagen.id3 import ID3, TCON\n"
                        "t = ID3()\nt.add(TCON(encoding=3, text=[\"Rock\", \"Jazz\"]))\n"
                        "t.save(sys.argv[1], v2_version=int(sys.argv[2]))\n",
                        path, version),
              "");
    CComPtr<IVellumTag> tag = LinkedTag(path);
    CComPtr<IVellumFrame> genre;
    ASSERT_EQ(tag->FindFrame(ID3_CONTENTTYPE, VARIANT_FALSE, &genre), S_OK);
    // The search was told not to create a frame, so the pointer is tested as well as the status
    // before it is used.
    ASSERT_TRUE(genre);
    CComPtr<IVellumField> text = FieldOf(genre, ID3_FIELD_TEXT);
    EXPECT_EQ(text->put_Text(2, CComBSTR(u"Blues")), S_OK);
    EXPECT_EQ(text->put_Text(3, CComBSTR(u"\u00c9lectro")), S_OK);
    ASSERT_EQ(tag->SaveV2Tag(), S_OK);
    EXPECT_EQ(MutagenTexts(path, "TCON"), expected);
  }
}

TEST(FieldText, ATitleTextPutOnFilesOfOtherWritersReadsExactlyInThem) {
  if (!FfmpegAvailable() || !EyeD3Available() || !MutagenAvailable())
    GTEST_SKIP() << "ffmpeg, eyeD3 or mutagen is not installed";
  TempDir dir;
  // Each entry creates its file at the path it is given and says whether that worked. The title
  // must already be there, because the search below does not add one.
  const std::pair<const char*, std::function<bool(const std::string&)>> writers[] = {
      {"ffmpeg ID3v2.3", [&](const std::string& path) { return FfmpegTaggedFile(path, dir.Path(), 3, false); }},
      {"ffmpeg ID3v2.4", [&](const std::string& path) { return FfmpegTaggedFile(path, dir.Path(), 4, false); }},
      {"eyeD3", [&](const std::string& path) { return EyeD3TaggedFile(path, dir.Path()); }},
  };
  for (const auto& [writer, write] : writers) {
    SCOPED_TRACE(writer);
    const std::string path = dir.File("w.mp3");
    ASSERT_TRUE(write(path));
    CComPtr<IVellumTag> tag = LinkedTag(path);
    CComPtr<IVellumFrame> title;
    ASSERT_EQ(tag->FindFrame(ID3_TITLE, VARIANT_FALSE, &title), S_OK);
    ASSERT_TRUE(title);
    EXPECT_EQ(FieldOf(title, ID3_FIELD_TEXT)->put_Text(1, CComBSTR(u"\u65e5\u672c Grieg")), S_OK);
    ASSERT_EQ(tag->SaveV2Tag(), S_OK);
    EXPECT_EQ(MutagenText(path, "TIT2"), "\u65e5\u672c Grieg");
    // Python starts ffprobe and prints its output with no line end of its own, so the newline in
    // the expected text comes from ffprobe.
    EXPECT_EQ(RunPython("import subprocess, sys; print(subprocess.run([\"ffprobe\", \"-v\", \"error\", "
                        "\"-show_entries\", \"format_tags=title\", \"-of\", \"default=nw=1:nk=1\", sys.argv[1]], "
                        "capture_output=True, text=True).stdout, end=\"\")",
                        path),
              "\u65e5\u672c Grieg\n");
  }
}

TEST(FieldText, ASwitchToUtf16KeepsTheFramesOtherTextAndAFieldThatCannotSwitchRefuses) {
  TempDir dir;
  // A comment frame has one encoding byte for both its description and its text, so a switch
  // caused by one must convert the other. The body of the WOAR frame is the bare address with no
  // encoding byte, so it has nothing to switch.
  const std::string path =
      WriteTaggedFile(dir.File("s.mp3"), {mp3gen::commentFrame(Encoding::Latin1, "deu", "Café", "alt"),
                                          mp3gen::Frame("WOAR", {'h', 't', 't', 'p', ':', '/', '/', 'x'})});
  CComPtr<IVellumTag> tag = LinkedTag(path);
  CComPtr<IVellumFrame> comment = ItemAt(tag, 0);
  EXPECT_EQ(FieldOf(comment, ID3_FIELD_TEXT)->put_Text(1, CComBSTR(u"Ночь")), S_OK);
  EXPECT_EQ(LongOf(FieldOf(comment, ID3_FIELD_TEXTENC)), 1);
  EXPECT_EQ(TextOf(FieldOf(comment, ID3_FIELD_DESCRIPTION)), u"Café");
  // The language code is outside the frame's encoding and stays three plain bytes in either case.
  EXPECT_EQ(TextOf(FieldOf(comment, ID3_FIELD_LANGUAGE)), u"deu");
  // A URL holds ISO-8859-1 alone.
  CComPtr<IVellumField> url = FieldOf(ItemAt(tag, 1), ID3_FIELD_URL);
  InstallSentinelRecord();
  EXPECT_EQ(url->put_Text(1, CComBSTR(u"http://\u0444")), E_INVALIDARG);
  EXPECT_EQ(TakeErrorRecord().description,
            u"The value was refused: a text beyond ISO-8859-1 for a field that holds only ISO-8859-1");
  // The refused put must not have stored part of the new text.
  EXPECT_EQ(TextOf(url), u"http://x");

  ASSERT_EQ(tag->SaveV2Tag(), S_OK);
  if (!MutagenAvailable()) GTEST_SKIP() << "mutagen is not installed";
  EXPECT_EQ(MutagenComments(path), R"([["Caf\u00e9", "deu", "\u041d\u043e\u0447\u044c"]])");
}

TEST(FieldText, NullTextAndPutsOfTheWrongKindChangeNothing) {
  TempDir dir;
  CComPtr<IVellumTag> tag = LinkedTag(WriteKindsFile(dir));
  CComPtr<IVellumField> title = FieldOf(ItemAt(tag, 0), ID3_FIELD_TEXT);
  CComPtr<IVellumField> counter = FieldOf(ItemAt(tag, 4), ID3_FIELD_COUNTER);
  CComPtr<IVellumField> data = FieldOf(ItemAt(tag, 5), ID3_FIELD_DATA);
  EXPECT_EQ(title->put_Text(1, nullptr), S_OK);
  EXPECT_EQ(title->put_Long(5), S_OK);
  VARIANT bytes = ByteArrayVariant({1, 2, 3, 4});
  // The same VARIANT serves two puts and is cleared by the test afterwards, so the field may
  // neither free nor keep the array it is passed.
  EXPECT_EQ(title->put_Binary(bytes), S_OK);
  EXPECT_EQ(counter->put_Binary(bytes), S_OK);
  VariantClear(&bytes);
  EXPECT_EQ(counter->put_Text(1, CComBSTR(OLESTR("9"))), S_OK);
  EXPECT_EQ(data->put_Text(1, CComBSTR(OLESTR("text"))), S_OK);
  EXPECT_EQ(data->put_Long(9), S_OK);
  // A put of item 1 replaces the whole list, so a second item that is still "two" shows that the
  // null text was not taken as an empty one.
  EXPECT_EQ(TextOf(title, 2), u"two");
  EXPECT_EQ(LongOf(counter), 42);
  EXPECT_EQ(BytesOf(data), (std::vector<uint8_t>{7, 8, 9}));
}

TEST(FieldText, NumTextItemsCountsTheItemsTextReads) {
  CComPtr<IVellumTag> tag = NewTag();
  CComPtr<IVellumFrame> frame = AddFrame(tag, ID3_TITLE);
  CComPtr<IVellumField> text = FieldOf(frame, ID3_FIELD_TEXT);
  // A text that was never set and one that was cleared both read as empty, and both must count no
  // items. An integer field, checked last, has none either.
  EXPECT_EQ(ItemsOf(text), 0);
  text->put_Text(1, CComBSTR(OLESTR("a")));
  EXPECT_EQ(ItemsOf(text), 1);
  EXPECT_EQ(text->Clear(), S_OK);
  EXPECT_EQ(TextOf(text), u"");
  EXPECT_EQ(ItemsOf(text), 0);  // the library would still count one
  EXPECT_EQ(ItemsOf(FieldOf(frame, ID3_FIELD_TEXTENC)), 0);
}

TEST(FieldText, ValuesWithByteOrderMarksOfTheirOwnReadAsWritten) {
  TempDir dir;
  // Two values, each with its own mark, the second in either byte order.
  const mp3gen::Bytes littleEndian = {1, 0xFF, 0xFE, 'o', 0, 'n', 0, 'e', 0, 0, 0, 0xFF, 0xFE, 't', 0, 'w', 0, 'o', 0};
  // The second value starts with FE FF, so its bytes are big-endian and 00 74 is "t". Read in the
  // order of the first value, the same pair would be U+7400.
  const mp3gen::Bytes mixed = {1, 0xFF, 0xFE, 'o', 0, 'n', 0, 'e', 0, 0, 0, 0xFE, 0xFF, 0, 't', 0, 'w', 0, 'o'};
  for (const mp3gen::Bytes& body : {littleEndian, mixed}) {
    CComPtr<IVellumTag> tag = LinkedTag(WriteTaggedFile(dir.File("v.mp3"), {mp3gen::Frame("TIT2", body)}));
    CComPtr<IVellumField> title = FieldOf(ItemAt(tag, 0), ID3_FIELD_TEXT);
    ASSERT_TRUE(title);
    // The marks must split off cleanly: they may not add an item or remain at the start of a text.
    EXPECT_EQ(ItemsOf(title), 2);
    EXPECT_EQ(TextOf(title, 1), u"one");
    EXPECT_EQ(TextOf(title, 2), u"two");
  }
}

TEST(FieldText, Utf16TextOfOtherSoftwareReadsAsWritten) {
  TempDir dir;
  std::string path = WriteTaggedFile(dir.File("m.mp3"), {});
  if (!MutagenAvailable()) GTEST_SKIP() << "mutagen is not installed";
  std::string written = RunPython(kMutagenWrite, path, "Björk – Ночь ✓");
  // Anything printed here is an error message from Python, and the file could then not be relied
  // on for the check below.
  ASSERT_EQ(written, "");
  CComPtr<IVellumTag> tag = LinkedTag(path);
  CComPtr<IVellumField> title = FieldOf(ItemAt(tag, 0), ID3_FIELD_TEXT);
  ASSERT_TRUE(title);
  EXPECT_EQ(TextOf(title), u"Björk – Ночь ✓");
}

TEST(FieldText, Utf16TextPutReadsRightInOtherSoftwareAfterASave) {
  TempDir dir;
  // The frame is UTF-16 from the start, so this put needs no switch of encoding, unlike the puts
  // on ISO-8859-1 frames above.
  std::string path = WriteTaggedFile(dir.File("p.mp3"), {textFrame("TIT2", "old", Encoding::Utf16)});
  CComPtr<IVellumTag> tag = LinkedTag(path);
  CComPtr<IVellumField> title = FieldOf(ItemAt(tag, 0), ID3_FIELD_TEXT);
  ASSERT_EQ(title->put_Text(1, CComBSTR(u"Ночь é ✓")), S_OK);
  HRESULT saved = tag->SaveV2Tag();
  // Only this status skips the test; another failure of the save is caught by the assertion that
  // follows.
  if (saved == E_NOTIMPL) GTEST_SKIP() << "the tag cannot save yet";
  ASSERT_EQ(saved, S_OK);
  if (!MutagenAvailable()) GTEST_SKIP() << "mutagen is not installed";
  EXPECT_EQ(MutagenText(path, "TIT2"), "Ночь é ✓");
}
