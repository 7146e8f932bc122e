// Dispatch errors, coercions and exceptions: what Invoke and GetIDsOfNames answer when a
// call does not fit the member, and how arguments are converted to the parameter types.
#include "Quenbrook_h.h"
#include "dispatch/dispatch_support.h"

namespace dispatch_test {
namespace {

// Links the inherited tag to a sample file before each test, then sends it calls by name or DISPID
// and compares the status, the argument position and the converted values that come back. Raw
// hands Invoke the argument array exactly as built, so a test can shape DISPPARAMS that fit no
// member, while the shared Call helper takes the arguments in written order. Get reads a property
// by name and turns the result into text, which is how the tests see what an earlier call did.
class ErrorsTest : public TagObjectTest {
 protected:
  void SetUp() override {
    TagObjectTest::SetUp();
    // DISPID 1 is Link. The tag is inherited, so the base SetUp has to run first. A fatal failure
    // in SetUp keeps the test body from running, so a test here starts with a linked tag or not at
    // all.
    ASSERT_EQ(Call(tag_, 1, DISPATCH_METHOD, {Var::Text(Utf16FromUtf8(SampleFile()))}).hr, S_OK);
  }
  // Invoke with rgvarg and the named DISPIDs exactly as given.
  CallOutcome Raw(IDispatch* object, DISPID id, WORD flags, std::vector<VARIANT> rgvarg, std::vector<DISPID> named,
                  VARIANT* result) {
    CallOutcome out;
    // Invoke expects the last argument first, with named arguments ahead of positional ones, so
    // rgvarg[0] belongs to named[0]. The vector holds plain VARIANT copies that share any string
    // with the caller's value; nothing is cleared here, and the caller still owns it.
    DISPPARAMS params{rgvarg.data(), named.empty() ? nullptr : named.data(), UINT(rgvarg.size()), UINT(named.size())};
    // No EXCEPINFO is passed, so a failing member shows up only as DISP_E_EXCEPTION, without scode
    // or description in the outcome.
    out.hr = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, nullptr, &out.argErr);
    return out;
  }
  std::string Get(IDispatch* object, const char16_t* name, const std::vector<Var>& args = {}) {
    CallOutcome out = Call(object, IdOf(object, name), DISPATCH_PROPERTYGET, args);
    // A failed get becomes the word "failed", which matches no expected text such as "I4 7", so
    // the comparison fails and prints what happened.
    return SUCCEEDED(out.hr) ? out.result.Describe() : "failed";
  }
};

TEST_F(ErrorsTest, NamesResolveToMembersAndParameterPositions) {
  // The first name is the member and the others are its parameters, whose IDs are their positions
  // counted from 0 in declaration order. FindFrame with createnewifnotfound and then FrameID
  // therefore gives 4, 1, 0: the answers follow the order of the question, not that of the
  // parameters.
  struct Case {
    std::vector<std::u16string> names;
    HRESULT hr;
    std::vector<DISPID> ids;
  } cases[] = {
      {{u"Title"}, S_OK, {13}},
      {{u"TITLE"}, S_OK, {13}},
      {{u"NoSuchMember"}, DISP_E_UNKNOWNNAME, {DISPID_UNKNOWN}},
      {{u"FindFrame", u"createnewifnotfound", u"FrameID"}, S_OK, {4, 1, 0}},
      {{u"FindFrame", u"Bogus"}, DISP_E_UNKNOWNNAME, {4, DISPID_UNKNOWN}},
      {{u"_NewEnum"}, S_OK, {DISPID_NEWENUM}},
      {{u"item"}, S_OK, {0}},
  };
  for (Case& c : cases) {
    std::vector<LPOLESTR> names;
    // LPOLESTR points to writable characters, so the loop takes the cases by non-const reference
    // and passes pointers into their own strings, which outlive the call.
    for (std::u16string& n : c.names) names.push_back(n.data());
    // 777 is no expected ID, so an entry that the call leaves unwritten shows up. After Bogus the
    // member's own ID 4 must still be there, with DISPID_UNKNOWN only in the second place.
    std::vector<DISPID> ids(names.size(), 777);
    EXPECT_EQ(tag_->GetIDsOfNames(IID_NULL, names.data(), UINT(names.size()), LOCALE_USER_DEFAULT, ids.data()), c.hr)
        << Narrow(c.names[0]);
    EXPECT_EQ(ids, c.ids) << Narrow(c.names[0]);
  }
}

TEST_F(ErrorsTest, CallsThatDoNotFitTheMemberAnswerTheDispatchStatus) {
  const DISPID kPut = DISPID_PROPERTYPUT;
  // The table below copies the bare VARIANT, and those copies share this string, so textValue has
  // to live until the loop is done.
  Var textValue = Var::Text(u"x");
  VARIANT text = textValue.v;
  VARIANT one;
  one.vt = VT_I4;
  one.lVal = 1;
  // The arrays are in Invoke's order. In "too many for a put", text is the new value because it
  // pairs with the named DISPID_PROPERTYPUT, and one is left over as an index that Title does not
  // take. A put needs exactly that name: without it the answer is DISP_E_PARAMNOTFOUND, with a
  // different one DISP_E_NONAMEDARGS.
  struct Case {
    const char* what;
    DISPID id;
    WORD flags;
    std::vector<VARIANT> rgvarg;
    std::vector<DISPID> named;
    HRESULT hr;
  } cases[] = {
      {"unknown DISPID", 999, DISPATCH_METHOD, {}, {}, DISP_E_MEMBERNOTFOUND},
      {"get of write-only Padding", 27, DISPATCH_PROPERTYGET, {}, {}, DISP_E_MEMBERNOTFOUND},
      {"put of read-only Count", 5, DISPATCH_PROPERTYPUT, {one}, {kPut}, DISP_E_MEMBERNOTFOUND},
      {"putref of Title", 13, DISPATCH_PROPERTYPUTREF, {text}, {kPut}, DISP_E_MEMBERNOTFOUND},
      {"method call of a property", 13, DISPATCH_METHOD, {text}, {}, DISP_E_MEMBERNOTFOUND},
      {"too many arguments", 5, DISPATCH_PROPERTYGET, {one}, {}, DISP_E_BADPARAMCOUNT},
      {"too few arguments", 0, DISPATCH_PROPERTYGET, {}, {}, DISP_E_BADPARAMCOUNT},
      {"too many for a put", 13, DISPATCH_PROPERTYPUT, {text, one}, {kPut}, DISP_E_BADPARAMCOUNT},
      {"put without DISPID_PROPERTYPUT", 13, DISPATCH_PROPERTYPUT, {text}, {}, DISP_E_PARAMNOTFOUND},
      {"put with another name", 13, DISPATCH_PROPERTYPUT, {text}, {0}, DISP_E_NONAMEDARGS},
      {"named argument of a method", 4, DISPATCH_METHOD, {one, one}, {1}, DISP_E_NONAMEDARGS},
      {"named argument of a get", 0, DISPATCH_PROPERTYGET, {one}, {kPut}, DISP_E_NONAMEDARGS},
      {"required argument omitted", 4, DISPATCH_METHOD, {Var::Missing().v}, {}, DISP_E_PARAMNOTOPTIONAL},
  };
  for (const Case& c : cases) {
    VARIANT result;
    // The result starts as VT_EMPTY and must still be VT_EMPTY after the call, which shows that a
    // refused call leaves no value behind for the caller to clear.
    VariantInit(&result);
    CallOutcome out = Raw(tag_, c.id, c.flags, c.rgvarg, c.named, &result);
    EXPECT_EQ(out.hr, c.hr) << c.what << ": " << std::hex << out.hr;
    EXPECT_EQ(result.vt, VT_EMPTY) << c.what;
  }
}

TEST_F(ErrorsTest, ArgumentsThatCannotBeCoercedNameTheirPosition) {
  // Arguments are listed in written order, but argErr is an index into the reversed array. With
  // three arguments the first is 2 and the second is 1; a put's new value comes last in writing
  // and is therefore 0. 70000 overflows because Popularity is a 16-bit value with a maximum of
  // 32767, and 1e20 is beyond a LONG's 2147483647. The PlayCount case succeeds since a number
  // converts to the text index, and 0xFFFF there means that no argument was blamed.
  struct Case {
    const char* what;
    const char16_t* name;
    WORD flags;
    std::vector<Var> args;
    HRESULT hr;
    UINT argErr;
  } cases[] = {
      {"text for a LONG", u"Item", DISPATCH_PROPERTYGET, {Var::Text(u"abc")}, DISP_E_TYPEMISMATCH, 0},
      {"first of three",
       u"FindFrameString",
       DISPATCH_METHOD,
       {Var::Text(u"x"), Var::I4(2), Var::Text(u"Song")},
       DISP_E_TYPEMISMATCH,
       2},
      {"second of three",
       u"FindFrameString",
       DISPATCH_METHOD,
       {Var::I4(47), Var::Text(u"y"), Var::Text(u"Song")},
       DISP_E_TYPEMISMATCH,
       1},
      {"a put's new value",
       u"Popularity",
       DISPATCH_PROPERTYPUT,
       {Var::Text(u"a@b.c"), Var::I4(70000)},
       DISP_E_OVERFLOW,
       0},
      {"a put's index", u"PlayCount", DISPATCH_PROPERTYPUT, {Var::R8(1), Var::I4(1)}, S_OK, 0xFFFF},
      {"too large a LONG", u"Item", DISPATCH_PROPERTYGET, {Var::R8(1e20)}, DISP_E_OVERFLOW, 0},
  };
  for (const Case& c : cases) {
    CallOutcome out = Call(tag_, IdOf(tag_, c.name), c.flags, c.args);
    EXPECT_EQ(out.hr, c.hr) << c.what << ": " << std::hex << out.hr;
    EXPECT_EQ(out.argErr, c.argErr) << c.what;
  }
}

TEST_F(ErrorsTest, ArgumentsAreCoercedToTheParameterTypes) {
  // Padding cannot be read back, so its two cases look at HasChanged instead: a put that keeps
  // padding on changes nothing, one that turns it off marks the tag changed. An I4 1 is converted
  // and becomes VARIANT_TRUE, while a VT_BOOL already has the parameter's type and keeps its raw
  // 1, which is not VARIANT_TRUE (-1). The text literal is split after \xBF because a hex escape
  // would otherwise swallow the digits 42.
  struct Case {
    const char* what;
    const char16_t* put;
    Var value;
    const char16_t* get;
    std::string expected;
  } cases[] = {
      {"\"5\" for a LONG", u"Track", Var::Text(u"5"), u"Track", "I4 5"},
      {"2.5 for a LONG rounds to even", u"Track", Var::R8(2.5), u"Track", "I4 2"},
      {"3.5 for a LONG rounds to even", u"Track", Var::R8(3.5), u"Track", "I4 4"},
      {"a number for a BSTR", u"Title", Var::I4(42), u"Title",
       "BSTR \"\xEF\xBB\xBF"
       "42\""},
      {"VT_I4 1 for a VARIANT_BOOL is true: padding stays on", u"Padding", Var::I4(1), u"HasChanged", "BOOL False"},
      {"VT_BOOL 1 is not true: padding off", u"Padding", Var::RawBool(1), u"HasChanged", "BOOL True"},
  };
  for (const Case& c : cases) {
    // A new tag for each case keeps HasChanged free of what earlier puts did. The file name takes
    // the first character of the description, so the 2.5 case links c2.mp3.
    IDispatch* tag = server_->NewTag();
    ASSERT_EQ(
        Call(tag, 1, DISPATCH_METHOD, {Var::Text(Utf16FromUtf8(SampleFile(std::string("c") + c.what[0] + ".mp3")))}).hr,
        S_OK);
    EXPECT_EQ(Call(tag, IdOf(tag, c.put), DISPATCH_PROPERTYPUT, {c.value}).hr, S_OK) << c.what;
    EXPECT_EQ(Get(tag, c.get), c.expected) << c.what;
    tag->Release();
  }
}

TEST_F(ErrorsTest, AnOmittedCreateNewIfNotFoundCreatesTheFrame) {
  // The two ways to omit the second argument: leave it off the list, or pass a placeholder that
  // says it is missing. Both must act like True and create the frame.
  const std::vector<Var> ways[] = {{Var::I4(ID3_COMPOSER)}, {Var::I4(ID3_BAND), Var::Missing()}};
  const char* ids[] = {"I4 31", "I4 62"};
  // The sample starts with 8 frames. The ID check uses count before the next line raises it: the
  // first round reads ids[0] and then expects 9 frames, the second reads ids[1] and expects 10.
  LONG count = 8;
  for (const std::vector<Var>& args : ways) {
    CallOutcome out = Call(tag_, IdOf(tag_, u"FindFrame"), DISPATCH_METHOD, args);
    EXPECT_EQ(out.hr, S_OK);
    ASSERT_EQ(out.result.v.vt, VT_DISPATCH);
    EXPECT_NE(out.result.v.pdispVal, nullptr);
    EXPECT_EQ(Get(out.result.v.pdispVal, u"ID"), ids[count - 8]);
    EXPECT_EQ(Get(tag_, u"Count"), "I4 " + std::to_string(++count)) << args.size() << " arguments";
  }
  // Given False, nothing is made and no frame answers.
  CallOutcome none = Call(tag_, IdOf(tag_, u"FindFrame"), DISPATCH_METHOD, {Var::I4(ID3_CONDUCTOR), Var::Bool(false)});
  EXPECT_EQ(none.hr, S_OK);
  EXPECT_EQ(none.result.Describe(), "DISPATCH null");
}

TEST_F(ErrorsTest, ByReferenceArgumentsAreReadThroughTheirReference) {
  VARIANT index;
  index.vt = VT_I4;
  index.lVal = 1;
  // DISPID 0 on the tag is Item, and the index reaches it only through the reference.
  CallOutcome item = Call(tag_, 0, DISPATCH_PROPERTYGET, {Var::RefTo(index)});
  EXPECT_EQ(item.hr, S_OK);
  ASSERT_EQ(item.result.v.vt, VT_DISPATCH);
  EXPECT_EQ(Get(item.result.v.pdispVal, u"ID"), "I4 61") << "the second frame, TPE1";
  // A reference to a text for a LONG is coerced like the text; the caller's values stay.
  VARIANT text;
  // This VARIANT is filled by hand and stays the test's own: the put must convert a copy, since
  // the type and the string are checked afterwards, and the string is freed at the end.
  text.vt = VT_BSTR;
  text.bstrVal = SysAllocString(u"7");
  EXPECT_EQ(Call(tag_, 17, DISPATCH_PROPERTYPUT, {Var::RefTo(text)}).hr, S_OK);
  EXPECT_EQ(Get(tag_, u"Track"), "I4 7");
  EXPECT_EQ(text.vt, VT_BSTR);
  EXPECT_EQ(std::u16string(text.bstrVal), u"7");
  // A VARIANT parameter takes what the reference points at.
  Var bytesValue = Var::Bytes({3, 1});
  VARIANT& bytes = bytesValue.v;
  // False as second argument means the picture frame has to exist in the sample already; a missing
  // one would give no object instead of a new frame.
  IDispatch* frame = ObjectOf(tag_, u"FindFrame", {Var::I4(ID3_PICTURE), Var::Bool(false)});
  IDispatch* data = ObjectOf(frame, u"Field", {Var::I4(ID3_FIELD_DATA)});
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(Call(data, 8, DISPATCH_PROPERTYPUT, {Var::RefTo(bytes)}).hr, S_OK);
  EXPECT_EQ(Get(data, u"Binary"), "BYTES 3 1");
  SysFreeString(text.bstrVal);
  data->Release();
  frame->Release();
  item.result = Var();
}

TEST_F(ErrorsTest, TheDefaultMemberAndItemNumbersByDispidZero) {
  IDispatch* frame = ObjectOf(tag_, u"Item", {Var::I4(0)});
  IDispatch* field = ObjectOf(frame, u"Field", {Var::I4(ID3_FIELD_TEXT)});
  ASSERT_NE(field, nullptr);
  // For an indexed put the index comes first in writing and the new value last. On a field DISPID
  // 0 is the text, counted from 1, and on the tag it is Item, counted from 0.
  EXPECT_EQ(Call(field, 0, DISPATCH_PROPERTYPUT, {Var::I4(1), Var::Text(u"New")}).hr, S_OK);
  // Automation clients such as VBScript send both flags when the syntax does not tell a method
  // call from a property get, so a property get has to accept the pair.
  CallOutcome text = Call(field, 0, DISPATCH_METHOD | DISPATCH_PROPERTYGET, {Var::I4(1)});
  EXPECT_EQ(text.hr, S_OK);
  EXPECT_EQ(text.result.Describe(), "BSTR \"New\"");
  CallOutcome item = Call(tag_, DISPID_VALUE, DISPATCH_METHOD | DISPATCH_PROPERTYGET, {Var::I4(0)});
  EXPECT_EQ(item.result.v.vt, VT_DISPATCH);
  // The interface ID argument is not examined.
  std::u16string name = u"Count";
  LPOLESTR names[] = {name.data()};
  DISPID id = 0;
  EXPECT_EQ(tag_->GetIDsOfNames(IID_IVellumFrame, names, 1, 0, &id), S_OK);
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  VARIANT count;
  VariantInit(&count);
  // A successful call must also work with no place for exception details or for the argument
  // index.
  EXPECT_EQ(tag_->Invoke(id, IID_IEnumVARIANT, 0, DISPATCH_PROPERTYGET, &none, &count, nullptr, nullptr), S_OK);
  EXPECT_EQ(count.vt, VT_I4);
  field->Release();
  frame->Release();
}

TEST_F(ErrorsTest, AnArgumentOfTheParametersTypeIsReadFromItsOwnBytesAlone) {
  // The value area beyond a LONG's four bytes holds whatever the caller left there.
  struct Case {
    // On a little-endian machine the LONG is the lower half of ullVal. 0xFFFFFFFF00000000
    // therefore reads as 0 and finds the first frame, while 0x00000000FFFFFFFF reads as -1 and
    // answers S_OK without an object. Reading all eight bytes would turn both results around or
    // reject the value.
    const char* what;
    DISPID id;
    ULONGLONG value;
    HRESULT hr;
    bool found;  // an object came back
  } cases[] = {
      {"Item(0) with the upper half set", 0, 0xFFFFFFFF00000000ull, S_OK, true},
      {"Item(-1) with the upper half clear", 0, 0x00000000FFFFFFFFull, S_OK, false},
      {"Field(TEXT) with the upper half set", 1, 0xABCDEF0000000000ull | ID3_FIELD_TEXT, S_OK, true},
      {"Field(24) with the upper half set", 1, 0xFFFFFFFF00000000ull | 24, DISP_E_EXCEPTION, false},
  };
  IDispatch* frame = ObjectOf(tag_, u"Item", {Var::I4(0)});
  ASSERT_NE(frame, nullptr);
  for (const Case& c : cases) {
    std::vector<VARIANT> argument(1);
    argument[0].vt = VT_I4;
    argument[0].ullVal = c.value;
    Var result;
    CallOutcome out =
        Raw(c.id == 0 ? tag_ : frame, c.id, DISPATCH_METHOD | DISPATCH_PROPERTYGET, argument, {}, &result.v);
    EXPECT_EQ(out.hr, c.hr) << c.what;
    EXPECT_EQ(result.v.vt == VT_DISPATCH && result.v.pdispVal != nullptr, c.found) << c.what;
  }
  frame->Release();
}

TEST_F(ErrorsTest, WithoutAResultPlaceTheResultIsReleased) {
  std::vector<VARIANT> index(1);
  index[0].vt = VT_I4;
  index[0].lVal = 0;
  // Each get makes a frame object that nobody can receive, so Invoke itself has to release it. One
  // reference left over in any of the three rounds would keep the module busy at the check below.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Raw(tag_, 0, DISPATCH_PROPERTYGET, index, {}, nullptr).hr, S_OK);
  EXPECT_EQ(Raw(tag_, 13, DISPATCH_PROPERTYGET, {}, {}, nullptr).hr, S_OK);
  // The tag counts as a live object too, so it has to go before CanUnloadNow can answer S_OK.
  // Setting the pointer to null keeps the released tag from being used again.
  tag_->Release();
  tag_ = nullptr;
  // Every object made along the way is gone again.
  EXPECT_EQ(server_->CanUnloadNow(), S_OK);
}

TEST_F(ErrorsTest, AMembersFailureIsAnExceptionWithItsRecord) {
  IDispatch* frame = ObjectOf(tag_, u"Item", {Var::I4(0)});
  ASSERT_NE(frame, nullptr);
  // The frame has no field 24. Invoke turns the member's own E_UNEXPECTED into DISP_E_EXCEPTION
  // and moves the original status to scode; wCode stays 0, as only one of the two may carry the
  // error.
  CallOutcome out = Call(frame, IdOf(frame, u"Field"), DISPATCH_PROPERTYGET, {Var::I4(24)});
  EXPECT_EQ(out.hr, DISP_E_EXCEPTION);
  EXPECT_EQ(out.scode, E_UNEXPECTED);
  EXPECT_EQ(out.wCode, 0);
  EXPECT_EQ(out.description, u"An unexpected error has occurred");
  EXPECT_EQ(out.result.v.vt, VT_EMPTY);
  IErrorInfo* left = nullptr;
  EXPECT_EQ(GetErrorInfo(0, &left), S_FALSE) << "the exception took the record";
  // Without an EXCEPINFO the record stays on the thread.
  std::vector<VARIANT> field(1);
  field[0].vt = VT_I4;
  field[0].lVal = 24;
  DISPPARAMS params{field.data(), nullptr, 1, 0};
  EXPECT_EQ(frame->Invoke(1, IID_NULL, 0, DISPATCH_PROPERTYGET, &params, nullptr, nullptr, nullptr), DISP_E_EXCEPTION);
  // GetErrorInfo hands over the record and clears it from the thread, so the caller releases it,
  // and a second call would find nothing.
  ASSERT_EQ(GetErrorInfo(0, &left), S_OK);
  BSTR description = nullptr;
  left->GetDescription(&description);
  EXPECT_EQ(std::u16string(description), u"An unexpected error has occurred");
  SysFreeString(description);
  left->Release();
  frame->Release();
}

TEST_F(ErrorsTest, AFailureWithoutARecordDoesNotShowAnEarlierOne) {
  // An earlier failure through the v-table leaves its record on the thread.
  IDispatch* frameDispatch = ObjectOf(tag_, u"Item", {Var::I4(0)});
  IVellumFrame* frame = nullptr;
  ASSERT_EQ(frameDispatch->QueryInterface(IID_IVellumFrame, reinterpret_cast<void**>(&frame)), S_OK);
  IVellumField* field = nullptr;
  // This call bypasses Invoke, so nothing collects the record it leaves. Reading it here with
  // GetErrorInfo would clear it and take away what the rest of the test depends on.
  EXPECT_EQ(frame->get_Field(static_cast<eID3FieldTypes>(24), &field), E_UNEXPECTED);
  frame->Release();
  frameDispatch->Release();
  // Failures that make no record of their own.
  IDispatch* first = ObjectOf(tag_, u"Item", {Var::I4(0)});
  IDispatch* text = ObjectOf(first, u"Field", {Var::I4(ID3_FIELD_TEXT)});
  // The field is used further down, so it has to stay usable after the frame pointer it came from
  // is released.
  first->Release();
  struct Case {
    const char* what;
    IDispatch* object;
    const char16_t* name;
    WORD flags;
    std::vector<Var> args;
  } cases[] = {
      {"RemoveFrame with nothing to remove", tag_, u"RemoveFrame", DISPATCH_METHOD, {Var::I4(ID3_COMPOSER)}},
      {"Binary get on a text field", text, u"Binary", DISPATCH_PROPERTYGET, {}},
  };
  for (const Case& c : cases) {
    ASSERT_NE(c.object, nullptr) << c.what;
    // The stale record describes the E_UNEXPECTED from above. Empty texts and a zero help context
    // prove that Invoke did not attach it to this unrelated failure.
    CallOutcome out = Call(c.object, IdOf(c.object, c.name), c.flags, c.args);
    EXPECT_EQ(out.hr, DISP_E_EXCEPTION) << c.what;
    EXPECT_TRUE(FAILED(out.scode)) << c.what;
    EXPECT_EQ(out.source, u"") << c.what;
    EXPECT_EQ(out.description, u"") << c.what;
    EXPECT_EQ(out.helpFile, u"") << c.what;
    EXPECT_EQ(out.helpContext, 0u) << c.what;
  }
  text->Release();
}

}  // namespace
}  // namespace dispatch_test
