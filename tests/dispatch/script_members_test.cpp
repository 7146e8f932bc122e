// The members scripts reach by name on the second interfaces (IVellumTag2, IVellumFrame2):
// deferred saves, whether Link read its file, the tag's version and the frame's text ID,
// each checked in the file by mutagen, independent ID3 software.
#include <algorithm>
#include <filesystem>

#include "Quenbrook_h.h"
#include "dispatch/dispatch_support.h"
#include "mp3gen.h"
#include "objects/mutagen_view.h"
#include "support/file_bytes.h"

namespace dispatch_test {
namespace {

// Fixture for calls made as a script makes them: each helper looks a member up by name on tag_ and
// invokes it through IDispatch, so a test sees only what a late-bound host sees. What reached the
// file is judged separately, by its bytes or by mutagen.
class ScriptMembersTest : public TagObjectTest {
 protected:
  // The ID is looked up anew for each call and not kept, so a test may replace tag_ with a new
  // object halfway through.
  CallOutcome Run(const char16_t* name, WORD flags, const std::vector<Var>& args = {}) {
    return Call(tag_, IdOf(tag_, name), flags, args);
  }
  // The text carries the variant's type as well as its value, as in "I4 3" or "BOOL True", so a
  // comparison also catches a result of the wrong type. A failed call gives "failed", which
  // matches none of the expected texts.
  std::string Get(const char16_t* name) {
    CallOutcome out = Run(name, DISPATCH_PROPERTYGET);
    return SUCCEEDED(out.hr) ? out.result.Describe() : "failed";
  }
  // Gives the HRESULT alone; a test that needs the scode or description of a refusal calls Run
  // itself.
  HRESULT Put(const char16_t* name, const Var& value) { return Run(name, DISPATCH_PROPERTYPUT, {value}).hr; }
  HRESULT Link(const std::string& path) { return Run(u"Link", DISPATCH_METHOD, {Var::Text(Utf16FromUtf8(path))}).hr; }
  // The tag's version as mutagen reads it from the file.
  static std::string FileVersion(const std::string& path) {
    // The first line holds the version as JSON, for example {"version": [2, 4, 0]}; "none" stands
    // for no lines at all.
    std::vector<std::string> lines = MutagenVersion24Frames(path);
    return lines.empty() ? "none" : lines.front();
  }
};

TEST_F(ScriptMembersTest, DeferredPutsWriteNothingUntilSaveV2TagWritesThemAll) {
  if (!MutagenAvailable()) GTEST_SKIP() << "mutagen is not installed";
  const std::string path = SampleFile();
  ASSERT_EQ(Link(path), S_OK);
  // Taken after Link, so a later difference can come only from the puts.
  const std::vector<uint8_t> before = ReadBytes(path);
  ASSERT_EQ(Put(u"DeferSaves", Var::Bool(true)), S_OK);
  EXPECT_EQ(Put(u"Title", Var::Text(u"One")), S_OK);
  EXPECT_EQ(Put(u"Artist", Var::Text(u"Two")), S_OK);
  EXPECT_EQ(Put(u"Track", Var::I4(7)), S_OK);
  EXPECT_EQ(ReadBytes(path), before) << "the puts changed the tag in memory only";
  EXPECT_EQ(Get(u"HasChanged"), "BOOL True");

  // Early-bound hosts see the same setting through IVellumSaveMode.
  IVellumSaveMode* mode = nullptr;
  ASSERT_EQ(tag_->QueryInterface(IID_IVellumSaveMode, reinterpret_cast<void**>(&mode)), S_OK);
  // Starts as the opposite of the expected value, so a getter that leaves it alone fails the
  // check.
  VARIANT_BOOL deferred = VARIANT_FALSE;
  EXPECT_EQ(mode->get_DeferSaves(&deferred), S_OK);
  EXPECT_EQ(deferred, VARIANT_TRUE);
  // Balances the reference QueryInterface added.
  mode->Release();

  EXPECT_EQ(Run(u"SaveV2Tag", DISPATCH_METHOD).hr, S_OK);
  EXPECT_EQ(MutagenText(path, "TIT2"), "One");
  EXPECT_EQ(MutagenText(path, "TPE1"), "Two");
  EXPECT_EQ(MutagenText(path, "TRCK"), "7");
  // Album was not put, so its old text shows that the save keeps the frames nobody changed.
  EXPECT_EQ(MutagenText(path, "TALB"), "Album");
  EXPECT_EQ(Get(u"HasChanged"), "BOOL False");
}

TEST_F(ScriptMembersTest, WithoutDeferredSavesEachPutWritesTheFile) {
  if (!MutagenAvailable()) GTEST_SKIP() << "mutagen is not installed";
  const std::string path = SampleFile();
  ASSERT_EQ(Link(path), S_OK);
  EXPECT_EQ(Get(u"DeferSaves"), "BOOL False");
  EXPECT_EQ(Put(u"Title", Var::Text(u"At once")), S_OK);
  EXPECT_EQ(MutagenText(path, "TIT2"), "At once");
  // Turning the mode off writes nothing; the next put or save does.
  ASSERT_EQ(Put(u"DeferSaves", Var::Bool(true)), S_OK);
  // This put stays in memory. TALB still reads "Album" after the mode goes off, and the Title put
  // that follows writes the whole tag, so "Later" and "Both" reach the file together.
  EXPECT_EQ(Put(u"Album", Var::Text(u"Later")), S_OK);
  ASSERT_EQ(Put(u"DeferSaves", Var::Bool(false)), S_OK);
  EXPECT_EQ(MutagenText(path, "TALB"), "Album");
  EXPECT_EQ(Put(u"Title", Var::Text(u"Both")), S_OK);
  EXPECT_EQ(MutagenText(path, "TALB"), "Later");
  EXPECT_EQ(MutagenText(path, "TIT2"), "Both");
}

TEST_F(ScriptMembersTest, LinkedTellsWhetherTheLastLinkReadItsFile) {
  const std::string sample = SampleFile();
  // A folder is a path that exists but cannot be read as a file, a different failure from a
  // missing path.
  std::filesystem::create_directory(dir_.File("folder"));
  EXPECT_EQ(Get(u"Linked"), "BOOL False") << "before any Link";
  // Successes and failures alternate, so a value left over from the previous Link would give the
  // wrong answer in the next case.
  const struct {
    std::string path;
    const char* linked;
  } cases[] = {
      {sample, "BOOL True"},
      {dir_.File("missing.mp3"), "BOOL False"},
      {sample, "BOOL True"},
      {dir_.File("folder"), "BOOL False"},
  };
  // Each Link follows a Clear, as a script reusing one tag object does.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    ASSERT_EQ(Run(u"Clear", DISPATCH_METHOD).hr, S_OK);
    EXPECT_EQ(Link(c.path), S_OK) << "Link answers S_OK whether or not it read the file";
    EXPECT_EQ(Get(u"Linked"), c.linked);
  }
}

TEST_F(ScriptMembersTest, TagVersionConvertsTheTagAtTheNextSaveBothWays) {
  if (!MutagenAvailable()) GTEST_SKIP() << "mutagen is not installed";
  const std::string path = SampleFile();
  ASSERT_EQ(Link(path), S_OK);
  EXPECT_EQ(Get(u"TagVersion"), "I4 3");
  const std::vector<uint8_t> before = ReadBytes(path);
  // DeferSaves is off here, yet the file stays as it was: unlike a Title put, a TagVersion put
  // waits for the next save in either mode.
  ASSERT_EQ(Put(u"TagVersion", Var::I4(4)), S_OK);
  EXPECT_EQ(ReadBytes(path), before) << "the put writes nothing";
  EXPECT_EQ(Get(u"TagVersion"), "I4 4");
  EXPECT_EQ(Get(u"HasChanged"), "BOOL True") << "the next save has a tag to write";
  ASSERT_EQ(Run(u"SaveV2Tag", DISPATCH_METHOD).hr, S_OK);
  EXPECT_EQ(FileVersion(path), "{\"version\": [2, 4, 0]}");
  EXPECT_EQ(MutagenText(path, "TIT2"), "Song");
  EXPECT_EQ(MutagenText(path, "TPE1"), "Artist");
  EXPECT_EQ(Get(u"HasChanged"), "BOOL False");

  // A new tag object reads the version the save wrote, and writes ID3v2.3 again on request.
  tag_->Release();
  tag_ = server_->NewTag();
  ASSERT_EQ(Link(path), S_OK);
  EXPECT_EQ(Get(u"TagVersion"), "I4 4");
  // Putting the version already held succeeds but leaves nothing to save; only a real change, as
  // the put of 3 below, sets HasChanged.
  EXPECT_EQ(Put(u"TagVersion", Var::I4(4)), S_OK);
  EXPECT_EQ(Get(u"HasChanged"), "BOOL False") << "the version the file holds already";
  ASSERT_EQ(Put(u"TagVersion", Var::I4(3)), S_OK);
  ASSERT_EQ(Run(u"SaveV2Tag", DISPATCH_METHOD).hr, S_OK);
  EXPECT_EQ(FileVersion(path), "{\"version\": [2, 3, 0]}");
  EXPECT_EQ(MutagenText(path, "TIT2"), "Song");
  EXPECT_EQ(MutagenText(path, "TALB"), "Album");
}

TEST_F(ScriptMembersTest, TagVersionRefusesOtherVersionsWithARecord) {
  ASSERT_EQ(Link(SampleFile()), S_OK);
  // 2 is refused as a put even though the getter reports 2 for an ID3v2.2 file, as the last test
  // shows.
  for (LONG version : {2, 5, 0, -1}) {
    SCOPED_TRACE(version);
    CallOutcome out = Run(u"TagVersion", DISPATCH_PROPERTYPUT, {Var::I4(version)});
    // Invoke reports a member's own failure as DISP_E_EXCEPTION; the real code and the text travel
    // in the exception record.
    EXPECT_EQ(out.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(out.scode, E_INVALIDARG);
    EXPECT_EQ(out.description, u"The value was refused: an ID3v2 version other than 3 or 4");
    EXPECT_EQ(Get(u"TagVersion"), "I4 3") << "nothing changed";
  }
}

// A frame the library has no definition for keeps its four-character ID; an ID3v2.2 frame
// is named by its ID3v2.3 ID, as the library holds it.
TEST_F(ScriptMembersTest, TextIdNamesEveryFrameAsTheFileDoes) {
  if (!MutagenAvailable()) GTEST_SKIP() << "mutagen is not installed";
  const std::string path = dir_.File("mutagen.mp3");
  {
    // The block keeps this variable apart from the second one named parts further down.
    mp3gen::FileParts parts;
    parts.audio = mp3gen::mpegFrames(4);
    ASSERT_TRUE(mp3gen::writeFile(path, mp3gen::assembleFile(parts)));
  }
  ASSERT_TRUE(MutagenWriteVersion24(path));
  ASSERT_EQ(Link(path), S_OK);
  std::vector<std::string> ids;
  const LONG count = Run(u"Count", DISPATCH_PROPERTYGET).result.v.lVal;
  for (LONG i = 0; i < count; ++i) {
    IDispatch* frame = ObjectOf(tag_, u"Item", {Var::I4(i)});
    ASSERT_NE(frame, nullptr);
    CallOutcome id = Call(frame, IdOf(frame, u"TextID"), DISPATCH_PROPERTYGET, {});
    // Released before the assertion, because a failing ASSERT returns at once and would leak the
    // frame.
    frame->Release();
    ASSERT_EQ(id.hr, S_OK);
    ids.push_back(id.result.Describe());
  }
  // The lists are compared as one string, so the order of frames in the tag must not count. The
  // entries share the same prefix, so sorting them sorts the IDs.
  std::sort(ids.begin(), ids.end());
  std::string joined;
  // An entry reads BSTR "TIT2": the first six characters are the type, a space and the quote, and
  // the next four are the ID.
  for (const std::string& id : ids) joined += (joined.empty() ? "" : " ") + id.substr(6, 4);
  EXPECT_EQ(joined, MutagenFrameIds(path));
  // Guards against two lists that agree only because both lack these frames.
  EXPECT_NE(joined.find("TDRC"), std::string::npos);
  EXPECT_NE(joined.find("CHAP"), std::string::npos);

  mp3gen::Tag older(2);
  older.add(mp3gen::textFrame("TT2", "Old song"));
  mp3gen::FileParts parts;
  parts.id3v2 = older.build();
  parts.audio = mp3gen::mpegFrames(4);
  const std::string v22 = dir_.File("v22.mp3");
  ASSERT_TRUE(mp3gen::writeFile(v22, mp3gen::assembleFile(parts)));
  tag_->Release();
  tag_ = server_->NewTag();
  ASSERT_EQ(Link(v22), S_OK);
  EXPECT_EQ(Get(u"TagVersion"), "I4 2");
  // False asks for no new frame to be made, so the one found must come from the file.
  IDispatch* frame = ObjectOf(tag_, u"FindFrame", {Var::I4(ID3_TITLE), Var::Bool(false)});
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(Call(frame, IdOf(frame, u"TextID"), DISPATCH_PROPERTYGET, {}).result.Describe(), "BSTR \"TIT2\"");
  frame->Release();
}

}  // namespace
}  // namespace dispatch_test
