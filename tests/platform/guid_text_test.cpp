/*
 * Checks the conversion of GUIDs to and from their braced text, the answers for ProgIDs, and the
 * task memory functions. Text written by StringFromGUID2 is read back through both CLSIDFromString
 * and IIDFromString, which accept the same form but report malformed text with different errors.
 * Output variables often start with a value other than the expected one, so that a check on them
 * shows the call really wrote there.
 */
#include <ole2.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The first three fields are printed as numbers and the last eight bytes in order, two before the
// final hyphen and six after it: 8E65-08002B2BD119.
const GUID kSample = {0x1CF2B120, 0x547D, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};

TEST(GuidText, WritesTheBracedUpperCaseForm) {
  // 32 digits, 4 hyphens, 2 braces and the NUL make 39. With room for 38 the function answers 0.
  OLECHAR text[39];
  ASSERT_EQ(StringFromGUID2(kSample, text, 39), 39);
  EXPECT_EQ(std::u16string(text), u"{1CF2B120-547D-101B-8E65-08002B2BD119}");
  EXPECT_EQ(StringFromGUID2(kSample, text, 38), 0);

  LPOLESTR allocated = nullptr;
  ASSERT_EQ(StringFromCLSID(GUID_NULL, &allocated), S_OK);
  EXPECT_EQ(std::u16string(allocated), u"{00000000-0000-0000-0000-000000000000}");
  // The string belongs to the caller and has to be freed before the pointer is reused for the next
  // one.
  CoTaskMemFree(allocated);
  ASSERT_EQ(StringFromIID(IID_IDispatch, &allocated), S_OK);
  EXPECT_EQ(std::u16string(allocated), u"{00020400-0000-0000-C000-000000000046}");
  CoTaskMemFree(allocated);
}

TEST(GuidText, ReadsEitherCaseAndRoundTrips) {
  const GUID known[] = {GUID_NULL,
                        IID_IUnknown,
                        IID_IClassFactory,
                        IID_IErrorInfo,
                        IID_ICreateErrorInfo,
                        IID_ISupportErrorInfo,
                        IID_IEnumVARIANT,
                        IID_ITypeInfo,
                        IID_ITypeLib,
                        {0xFFFFFFFF, 0xFFFF, 0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}}};
  for (const GUID& guid : known) {
    OLECHAR text[39];
    ASSERT_EQ(StringFromGUID2(guid, text, 39), 39);
    CLSID clsid{};
    IID iid{};
    EXPECT_EQ(CLSIDFromString(text, &clsid), S_OK);
    EXPECT_EQ(IIDFromString(text, &iid), S_OK);
    EXPECT_EQ(clsid, guid);
    EXPECT_EQ(iid, guid);
  }
  CLSID lower{};
  EXPECT_EQ(CLSIDFromString(u"{1cf2b120-547d-101b-8e65-08002b2bd119}", &lower), S_OK);
  EXPECT_EQ(lower, kSample);
}

TEST(GuidText, RefusesMalformedText) {
  const char16_t* bad[] = {
      u"{1CF2B120-547D-101B-8E65-08002B2BD11}",    // one digit short
      u"{1CF2B120-547D-101B-8E65-08002B2BD1199}",  // one digit long
      u"{1CF2B120-547D-101B-8E65-08002B2BD119}x",  // trailing text
      u"{1CF2B120-547D-101B-8E65-08002B2BD11G}",   // not hex
      u"{1CF2B120_547D-101B-8E65-08002B2BD119}",   // wrong separator
      u"{1CF2B120-547D-101B-8E6508-002B2BD119}",   // separator moved
      u"{",
  };
  for (const char16_t* text : bad) {
    SCOPED_TRACE(testing::PrintToString(std::u16string(text)));
    // Starting from kSample shows that a failed CLSIDFromString clears its output to GUID_NULL.
    // For IIDFromString only the error is checked.
    CLSID clsid = kSample;
    IID iid = kSample;
    EXPECT_EQ(CLSIDFromString(text, &clsid), CO_E_CLASSSTRING);
    EXPECT_EQ(clsid, GUID_NULL);
    EXPECT_EQ(IIDFromString(text, &iid), E_INVALIDARG);
  }
  IID iid{};
  // The digits are right, but an interface id needs its braces.
  EXPECT_EQ(IIDFromString(u"1CF2B120-547D-101B-8E65-08002B2BD119", &iid), E_INVALIDARG);
}

TEST(GuidText, UnbracedTextIsAProgIdAndNoneIsRegistered) {
  CLSID clsid = kSample;
  // Without a leading brace the text is looked up as a ProgID, and the failure is the same
  // CO_E_CLASSSTRING that malformed text gives.
  EXPECT_EQ(CLSIDFromString(u"Quenbrook.Tag", &clsid), CO_E_CLASSSTRING);
  EXPECT_EQ(CLSIDFromProgID(u"Quenbrook.Tag", &clsid), CO_E_CLASSSTRING);
  EXPECT_EQ(clsid, GUID_NULL);
  // A non-null starting value that is never dereferenced; it lets the last check prove that the
  // failing call reset the pointer.
  LPOLESTR progId = reinterpret_cast<LPOLESTR>(&clsid);
  EXPECT_EQ(ProgIDFromCLSID(kSample, &progId), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(progId, nullptr);
}

TEST(TaskMemory, AllocatesReallocatesAndFrees) {
  auto* block = static_cast<char*>(CoTaskMemAlloc(4));
  ASSERT_NE(block, nullptr);
  // Four bytes include the NUL, so the string can still be compared after the block has grown.
  std::memcpy(block, "abc", 4);
  block = static_cast<char*>(CoTaskMemRealloc(block, 4096));
  ASSERT_NE(block, nullptr);
  EXPECT_STREQ(block, "abc");
  // Resizing to 0 frees the block and answers null, so block must not be used or freed after this.
  EXPECT_EQ(CoTaskMemRealloc(block, 0), nullptr);  // freed
  // A zero-byte request still yields a real pointer that has to be freed, while freeing null does
  // nothing.
  void* empty = CoTaskMemAlloc(0);
  EXPECT_NE(empty, nullptr);
  CoTaskMemFree(empty);
  CoTaskMemFree(nullptr);
  EXPECT_EQ(CoTaskMemAlloc(SIZE_MAX), nullptr);
}

}  // namespace
