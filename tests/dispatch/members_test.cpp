// Every member of the three interfaces, reached only through IDispatch: by its name as the
// type library spells it (the holder's name cache), by the name in other letter case (the
// type information's lookup) and by the DISPID the interface description gives it.
#include <algorithm>
#include <fstream>
#include <map>
#include <set>

#include "dispatch/dispatch_support.h"
#include "Quenbrook_h.h"
#include "idl_parser.h"

namespace dispatch_test {
namespace {

using idl::InvokeKind;

// One call and what it must give. Arguments are in written order, and a put's new value comes
// last. An expected "?" asks only for some string, "EMPTY" for no result at all. The last three
// fields default to empty, so a case without a visible effect can stop after the expected result.
struct MemberCase {
  std::string iface;
  std::string member;
  InvokeKind kind;
  std::string object;  // which object of the sample the member is called on
  std::vector<Var> args;
  std::string expected;  // the result, as Var::Describe prints it
  // A get by name afterwards that shows what the call did.
  std::string thenMember = {};
  std::vector<Var> thenArgs = {};
  std::string thenExpected = {};
};

std::u16string W(const std::string& text) { return Utf16FromUtf8(text); }

// Returns the name in a spelling that differs from the given one: capitals become small letters,
// and a name without capitals is raised instead. "Title" gives "title" and "_NewEnum" gives
// "_newenum". Only ASCII letters change.
std::string OtherCase(const std::string& name) {
  std::string out = name;
  bool changed = false;
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') {
      c = char(c - 'A' + 'a');
      changed = true;
    }
  }
  // Reached with work to do only if the first pass found no capital; otherwise the name would come
  // back as it was and the test would merely repeat the lookup by exact name.
  if (!changed)
    for (char& c : out)
      if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return out;
}

// The word becomes the end of a key such as "IVellumTag.Title put". The keys from the interface
// description and those from the cases are both built with it, so a get and a put of one property
// count as separate members.
const char* KindName(InvokeKind kind) {
  switch (kind) {
    case InvokeKind::Method: return "method";
    case InvokeKind::PropertyGet: return "get";
    case InvokeKind::PropertyPut: return "put";
    default: return "putref";
  }
}

// Gives a single flag per kind, so a member called with it has to be declared as exactly that
// kind; combined flags are tested separately.
WORD FlagsOf(InvokeKind kind) {
  switch (kind) {
    case InvokeKind::Method: return DISPATCH_METHOD;
    case InvokeKind::PropertyGet: return DISPATCH_PROPERTYGET;
    case InvokeKind::PropertyPut: return DISPATCH_PROPERTYPUT;
    default: return DISPATCH_PROPERTYPUTREF;
  }
}

class MembersTest : public DispatchTest {
 protected:
  void SetUp() override {
    // The base fixture comes first because the directory used below belongs to it.
    DispatchTest::SetUp();
    server_ = std::make_unique<ServerModule>();
    ASSERT_EQ(server_->RegisterLibrary(), S_OK);
    // These three bytes are what the CopyDataFromFile case expects to read back as 5 6 7. The
    // stream is a temporary, so the file is complete and closed when the statement ends.
    std::ofstream(dir_.File("picture.bin"), std::ios::binary) << "\x05\x06\x07";
  }
  void TearDown() override {
    // The module goes before the base fixture is taken down, the reverse of the order in SetUp.
    server_.reset();
    DispatchTest::TearDown();
  }

  // Builds the table anew for the current test directory. The expected values depend on the
  // sample: 8 frames, the title first, one play counter with 9 and a data field with the bytes 1
  // to 4. A change to the sample has to be followed here.
  std::vector<MemberCase> Cases() const {
    // The mail text is the index of PlayCount and Popularity, so the gets that follow those puts
    // have to pass it again.
    const Var song = Var::Text(u"Song"), mail = Var::Text(u"a@b.c");
    const std::string copyTo = dir_.File("copy.bin"), copyFrom = dir_.File("picture.bin");
    const auto G = InvokeKind::PropertyGet;
    const auto P = InvokeKind::PropertyPut;
    const auto M = InvokeKind::Method;
    // Each case runs on a tag of its own, so their order does not matter: RemoveFrame and
    // RemoveFrameByNum both go from 8 frames to 7. A text put through the tag reads back with the
    // bytes EF BB BF in front, one put through a field does not. Those literals are split after
    // \xBF because letters such as the B and a of "Band" would be taken as further hex digits.
    // Dates count days from 30 December 1899, so 36526.25 is 6:00 on 1 January 2000.
    return {
        {"IVellumTag",
         "Link",
         M,
         "unlinked",
         {Var::Text(W(SampleFile("other.mp3")))},
         "EMPTY",
         "Title",
         {},
         "BSTR \"Song\""},
        {"IVellumTag", "Clear", M, "tag", {}, "EMPTY", "Count", {}, "I4 0"},
        {"IVellumTag", "HasChanged", G, "tag", {}, "BOOL False"},
        {"IVellumTag", "FindFrame", M, "tag", {Var::I4(47)}, "DISPATCH"},
        {"IVellumTag", "Count", G, "tag", {}, "I4 8"},
        {"IVellumTag", "Item", G, "tag", {Var::I4(0)}, "DISPATCH"},
        {"IVellumTag", "SaveV1Tag", M, "tag", {}, "EMPTY"},
        {"IVellumTag", "StripV1Tag", M, "tag", {}, "EMPTY", "HasV1Tag", {}, "BOOL False"},
        {"IVellumTag", "SaveV2Tag", M, "tag", {}, "EMPTY", "HasV2Tag", {}, "BOOL True"},
        {"IVellumTag", "StripV2Tag", M, "tag", {}, "EMPTY", "HasV2Tag", {}, "BOOL False"},
        {"IVellumTag", "Artist", G, "tag", {}, "BSTR \"Artist\""},
        {"IVellumTag",
         "Artist",
         P,
         "tag",
         {Var::Text(u"Band")},
         "EMPTY",
         "Artist",
         {},
         "BSTR \"\xEF\xBB\xBF"
         "Band\""},
        {"IVellumTag", "Album", G, "tag", {}, "BSTR \"Album\""},
        {"IVellumTag",
         "Album",
         P,
         "tag",
         {Var::Text(u"Disc")},
         "EMPTY",
         "Album",
         {},
         "BSTR \"\xEF\xBB\xBF"
         "Disc\""},
        {"IVellumTag", "Title", G, "tag", {}, "BSTR \"Song\""},
        {"IVellumTag",
         "Title",
         P,
         "tag",
         {Var::Text(u"Tune")},
         "EMPTY",
         "Title",
         {},
         "BSTR \"\xEF\xBB\xBF"
         "Tune\""},
        {"IVellumTag", "Comment", G, "tag", {}, "BSTR \"\""},
        {"IVellumTag",
         "Comment",
         P,
         "tag",
         {Var::Text(u"Note")},
         "EMPTY",
         "Comment",
         {},
         "BSTR \"\xEF\xBB\xBF"
         "Note\""},
        {"IVellumTag", "Genre", G, "tag", {}, "I4 255"},
        {"IVellumTag", "Genre", P, "tag", {Var::I4(17)}, "EMPTY", "Genre", {}, "I4 17"},
        {"IVellumTag", "Year", G, "tag", {}, "BSTR \"1999\""},
        {"IVellumTag",
         "Year",
         P,
         "tag",
         {Var::Text(u"2001")},
         "EMPTY",
         "Year",
         {},
         "BSTR \"\xEF\xBB\xBF"
         "2001\""},
        {"IVellumTag", "Track", G, "tag", {}, "I4 3"},
        {"IVellumTag", "Track", P, "tag", {Var::I4(5)}, "EMPTY", "Track", {}, "I4 5"},
        {"IVellumTag", "LastPlayed", G, "tag", {}, "DATE 0"},
        {"IVellumTag", "LastPlayed", P, "tag", {Var::R8(40000.5)}, "EMPTY", "LastPlayed", {}, "DATE 40000.5"},
        {"IVellumTag", "HasV1Tag", G, "tag", {}, "BOOL False"},
        {"IVellumTag", "HasV2Tag", G, "tag", {}, "BOOL True"},
        {"IVellumTag", "HasLyrics", G, "tag", {}, "BOOL False"},
        {"IVellumTag", "FindFrameString", M, "tag", {Var::I4(47), Var::I4(2), song}, "DISPATCH"},
        {"IVellumTag", "PlayCount", G, "tag", {mail}, "I4 7"},
        {"IVellumTag", "PlayCount", P, "tag", {mail, Var::I4(5)}, "EMPTY", "PlayCount", {mail}, "I4 5"},
        {"IVellumTag", "Popularity", G, "tag", {mail}, "I2 128"},
        {"IVellumTag", "Popularity", P, "tag", {mail, Var::I2(200)}, "EMPTY", "Popularity", {mail}, "I2 200"},
        {"IVellumTag", "TagCreated", G, "tag", {}, "DATE 0"},
        {"IVellumTag", "TagCreated", P, "tag", {Var::R8(36526.25)}, "EMPTY", "TagCreated", {}, "DATE 36526.25"},
        {"IVellumTag", "PercentVolumeAdjust", G, "tag", {}, "R8 100"},
        {"IVellumTag", "PercentVolumeAdjust", P, "tag", {Var::R8(12.5)}, "EMPTY", "PercentVolumeAdjust", {}, "R8 12.5"},
        {"IVellumTag", "Padding", P, "tag", {Var::Bool(true)}, "EMPTY"},
        {"IVellumTag", "UnSync", P, "tag", {Var::Bool(false)}, "EMPTY"},
        {"IVellumTag", "VersionString", G, "tag", {}, "?"},
        {"IVellumTag", "RemoveFrame", M, "tag", {Var::I4(47)}, "EMPTY", "Count", {}, "I4 7"},
        {"IVellumTag", "RemoveFrameByNum", M, "tag", {Var::I4(0)}, "EMPTY", "Count", {}, "I4 7"},
        {"IVellumTag", "_NewEnum", G, "tag", {}, "UNKNOWN"},
        {"IVellumTag", "FindFrameINT32", M, "tag", {Var::I4(18), Var::I4(14), Var::I4(9)}, "DISPATCH"},
        {"IVellumFrame", "Field", G, "frame", {Var::I4(2)}, "DISPATCH"},
        {"IVellumFrame", "Clear", M, "frame", {}, "EMPTY"},
        {"IVellumFrame", "ID", G, "frame", {}, "I4 47"},
        {"IVellumFrame", "ID", P, "frame", {Var::I4(29)}, "EMPTY", "ID", {}, "I4 29"},
        {"IVellumFrame", "FrameName", G, "frame", {}, "?"},
        {"IVellumFrame", "Compressed", G, "frame", {}, "BOOL False"},
        {"IVellumFrame", "Compressed", P, "frame", {Var::Bool(true)}, "EMPTY", "Compressed", {}, "BOOL True"},
        {"IVellumFrame2", "TextID", G, "frame", {}, "BSTR \"TIT2\""},
        {"IVellumTag2", "DeferSaves", G, "tag", {}, "BOOL False"},
        {"IVellumTag2", "DeferSaves", P, "tag", {Var::Bool(true)}, "EMPTY", "DeferSaves", {}, "BOOL True"},
        {"IVellumTag2", "Linked", G, "tag", {}, "BOOL True"},
        {"IVellumTag2", "TagVersion", G, "tag", {}, "I4 3"},
        {"IVellumTag2", "TagVersion", P, "tag", {Var::I4(4)}, "EMPTY", "TagVersion", {}, "I4 4"},
        {"IVellumTag2", "SaveTogether", M, "tag", {Var::NoVariants()}, "VARIANTS 0"},
        {"IVellumTag2", "WriteTogether", M, "tag", {Var::NoVariants(), Var::I4(1)}, "VARIANTS 0"},
        {"IVellumField", "Text", G, "field", {Var::I4(1)}, "BSTR \"Song\""},
        {"IVellumField",
         "Text",
         P,
         "field",
         {Var::I4(1), Var::Text(u"Other")},
         "EMPTY",
         "Text",
         {Var::I4(1)},
         "BSTR \"Other\""},
        {"IVellumField", "Long", G, "counter", {}, "I4 9"},
        {"IVellumField", "Long", P, "counter", {Var::I4(11)}, "EMPTY", "Long", {}, "I4 11"},
        {"IVellumField", "Clear", M, "field", {}, "EMPTY", "NumTextItems", {}, "I4 0"},
        {"IVellumField", "CopyDataToFile", M, "data", {Var::Text(W(copyTo))}, "EMPTY"},
        {"IVellumField", "CopyDataFromFile", M, "data", {Var::Text(W(copyFrom))}, "EMPTY", "Binary", {}, "BYTES 5 6 7"},
        {"IVellumField", "NumTextItems", G, "field", {}, "I4 1"},
        {"IVellumField", "Binary", G, "data", {}, "BYTES 1 2 3 4"},
        {"IVellumField", "Binary", P, "data", {Var::Bytes({9, 8})}, "EMPTY", "Binary", {}, "BYTES 9 8"},
    };
  }

  // The object a case works on, from a fresh tag linked to a fresh copy of the sample.
  IDispatch* ObjectFor(const std::string& which, IDispatch* tag) {
    // What is returned is a reference the caller must release in addition to its own tag. For that
    // reason the tag gets an AddRef when it is itself the object asked for.
    if (which == "unlinked") {
      tag->AddRef();
      return tag;
    }
    // The status is not checked here; if linking fails, the object is missing or the values of the
    // case do not match.
    Call(tag, IdOf(tag, u"Link"), DISPATCH_METHOD, {Var::Text(W(SampleFile()))});
    if (which == "tag") {
      tag->AddRef();
      return tag;
    }
    if (which == "frame") return ObjectOf(tag, u"Item", {Var::I4(0)});
    IDispatch* frame = nullptr;
    std::vector<Var> field;
    if (which == "field") {
      // Item 0 is the title frame, and its field 2 holds the text "Song".
      frame = ObjectOf(tag, u"Item", {Var::I4(0)});
      field = {Var::I4(2)};
    } else if (which == "counter") {
      // False keeps FindFrame from creating the frame, so the counter case works on the frame the
      // sample brings along.
      frame = ObjectOf(tag, u"FindFrame", {Var::I4(18), Var::Bool(false)});
      field = {Var::I4(14)};
    } else {
      // Any other name ends up here; the table uses "data" for it, a field whose value is bytes
      // and not text.
      frame = ObjectOf(tag, u"FindFrame", {Var::I4(2), Var::Bool(false)});
      field = {Var::I4(4)};
    }
    IDispatch* object = ObjectOf(frame, u"Field", field);
    // The field is returned without its frame, so it has to work after the caller's last frame
    // pointer is gone.
    if (frame) frame->Release();
    return object;
  }

  std::unique_ptr<ServerModule> server_;
};

TEST_F(MembersTest, EveryMemberAnswersByNameInEitherCaseAndByDispid) {
  idl::Module model = idl::ParseIdlFile(QUENBROOK_IDL_PATH);
  // The map stores pointers to methods inside the parsed model, so the model has to stay alive and
  // unchanged as long as the map is used.
  std::map<std::string, const idl::Method*> described;
  for (const char* iface : {"IVellumTag", "IVellumTag2", "IVellumFrame", "IVellumFrame2", "IVellumField"})
    for (const idl::Method& m : model.find_interface(iface)->methods)
      described[std::string(iface) + "." + m.name + " " + KindName(m.kind)] = &m;
  std::set<std::string> covered;
  for (const MemberCase& c : Cases()) {
    std::string key = c.iface + "." + c.member + " " + KindName(c.kind);
    auto found = described.find(key);
    // A case that names no described member stops the test here, which catches a misspelled name
    // or a wrong kind in the table.
    ASSERT_NE(found, described.end()) << key;
    covered.insert(key);
    const idl::Method& m = *found->second;
    // The number must be written in the interface description, since the three ways below are
    // compared with it.
    ASSERT_TRUE(m.id.has_value()) << key;
    for (const char* way : {"name", "other case", "dispid"}) {
      SCOPED_TRACE(key + " by " + way);
      // A new tag for each of the three ways, because many cases change it: after Clear by name, a
      // second Clear on the same tag would prove nothing about its count.
      IDispatch* tag = server_->NewTag();
      ASSERT_NE(tag, nullptr);
      IDispatch* object = ObjectFor(c.object, tag);
      ASSERT_NE(object, nullptr);
      // For "dispid" this value is used as it is, without a name lookup. The other two ways
      // overwrite it with what the object answers, and the check below brings all three to the
      // same number.
      DISPID id = *m.id;
      if (std::string(way) == "name") {
        // Starting from E_FAIL, a lookup that does not report a status cannot pass for a success.
        HRESULT hr = E_FAIL;
        id = IdOf(object, W(c.member), &hr);
        EXPECT_EQ(hr, S_OK);
      } else if (std::string(way) == "other case") {
        HRESULT hr = E_FAIL;
        id = IdOf(object, W(OtherCase(c.member)), &hr);
        EXPECT_EQ(hr, S_OK);
      }
      EXPECT_EQ(id, *m.id);
      CallOutcome out = Call(object, id, FlagsOf(c.kind), c.args);
      EXPECT_EQ(out.hr, S_OK) << std::hex << out.hr << " " << Narrow(out.description);
      // The text of these members is not fixed by the test, only its type; a failed call leaves no
      // string and so does not slip through.
      if (c.expected == "?")
        EXPECT_EQ(out.result.v.vt, VT_BSTR);
      else
        EXPECT_EQ(out.result.Describe(), c.expected);
      if (!c.thenMember.empty()) {
        // The follow-up get goes to the same object, as the change may exist only in memory and
        // would not show on a newly linked tag.
        CallOutcome then = Call(object, IdOf(object, W(c.thenMember)), DISPATCH_PROPERTYGET, c.thenArgs);
        EXPECT_EQ(then.hr, S_OK);
        EXPECT_EQ(then.result.Describe(), c.thenExpected) << "after " << key;
      }
      object->Release();
      tag->Release();
    }
  }
  // The check in the other direction: a member added to one of the five interfaces without a case
  // fails here by name. Both directions together keep the table and the description equal.
  for (const auto& [key, method] : described) EXPECT_TRUE(covered.count(key)) << "no case for " << key;
}

// Script engines ask for the enumerator by DISPID -4 as a method call (JScript's
// Enumerator), as a property get, or as either; every way reads it. Other property gets
// stay property gets only.
TEST_F(MembersTest, TheEnumeratorAnswersAMethodCallAndAPropertyGet) {
  IDispatch* tag = server_->NewTag();
  ASSERT_NE(tag, nullptr);
  // For "tag" this is the same object with a second reference, so both pointers are released at
  // the end.
  IDispatch* object = ObjectFor("tag", tag);
  ASSERT_NE(object, nullptr);
  // The casts give the list a single element type, as combining the two flags yields an int and
  // not a WORD.
  for (WORD flags : {WORD(DISPATCH_METHOD), WORD(DISPATCH_PROPERTYGET), WORD(DISPATCH_METHOD | DISPATCH_PROPERTYGET)}) {
    SCOPED_TRACE(flags);
    CallOutcome out = Call(object, DISPID_NEWENUM, flags, {});
    EXPECT_EQ(out.hr, S_OK);
    EXPECT_EQ(out.result.Describe(), "UNKNOWN");
  }
  // The counterpart: Count called purely as a method is refused, so the leniency for the
  // enumerator does not extend to it.
  EXPECT_EQ(Call(object, IdOf(object, u"Count"), DISPATCH_METHOD, {}).hr, DISP_E_MEMBERNOTFOUND);
  object->Release();
  tag->Release();
}

// The tag and the frame answer through their second interfaces, which list the documented
// members as well; the field has one interface.
TEST_F(MembersTest, EachObjectOffersOneTypeInfoOfItsDefaultInterface) {
  // ObjectFor links the tag it is given, so the frame and the field each come from a tag of their
  // own, while the first tag stays unlinked; type information does not depend on a file.
  IDispatch* tag = server_->NewTag();
  IDispatch* frameTag = server_->NewTag();
  IDispatch* fieldTag = server_->NewTag();
  ASSERT_TRUE(tag && frameTag && fieldTag);
  IDispatch* frame = ObjectFor("frame", frameTag);
  IDispatch* field = ObjectFor("field", fieldTag);
  const struct {
    IDispatch* object;
    const IID* iid;
  } objects[] = {{tag, &IID_IVellumTag2}, {frame, &IID_IVellumFrame2}, {field, &IID_IVellumField}};
  for (const auto& o : objects) {
    ASSERT_NE(o.object, nullptr);
    // 7 is a wrong answer on purpose, so the 1 must have been written by the call.
    UINT count = 7;
    EXPECT_EQ(o.object->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(o.object->GetTypeInfoCount(nullptr), E_POINTER);
    ITypeInfo* info = nullptr;
    ASSERT_EQ(o.object->GetTypeInfo(0, LOCALE_USER_DEFAULT, &info), S_OK);
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
    // The identity of the description tells which interface is the default one; comparing names
    // would not tell it as surely.
    EXPECT_TRUE(IsEqualGUID(attr->guid, *o.iid));
    EXPECT_EQ(attr->typekind, TKIND_DISPATCH);
    // The attributes belong to the type information that handed them out and have to be given back
    // before it is released.
    info->ReleaseTypeAttr(attr);
    info->Release();
    // Index 0 is the only valid one. The dummy pointer shows that a bad index also clears the
    // output, so a caller does not release a leftover value.
    info = reinterpret_cast<ITypeInfo*>(1);
    EXPECT_EQ(o.object->GetTypeInfo(1, LOCALE_USER_DEFAULT, &info), DISP_E_BADINDEX);
    EXPECT_EQ(info, nullptr);
    EXPECT_EQ(o.object->GetTypeInfo(0, LOCALE_USER_DEFAULT, nullptr), E_POINTER);
  }
  field->Release();
  frame->Release();
  fieldTag->Release();
  frameTag->Release();
  tag->Release();
}

}  // namespace
}  // namespace dispatch_test
