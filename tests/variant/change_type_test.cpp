/*
 * Checks VariantChangeType and VariantChangeTypeEx, first through a table of single conversions
 * and then through separate tests of ownership. For each table row, Fill turns a Value into a
 * source VARIANT, the conversion runs, and ExpectHolds compares the result with another Value; a
 * row that is to fail needs only an empty result. The later tests use the same helpers for
 * conversion in place, clearing of the destination, references, objects and arrays. Some of them
 * put borrowed pointers to stack objects or shared strings into a VARIANT, and such a VARIANT must
 * not be cleared.
 */
#include <ole2.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "variant/test_objects.h"

namespace {

using variant_test::CountingUnknown;
using variant_test::ValueObject;

// A value described in one line of the table, made into a VARIANT or compared with one.
struct Value {
  // The type selects which one of the other members counts: i for signed integers, booleans,
  // currency and error codes, u for unsigned integers, d for reals and dates, text for strings.
  // The rest stay zero and are not looked at.
  VARTYPE vt = VT_EMPTY;
  int64_t i = 0;
  uint64_t u = 0;
  double d = 0;
  std::u16string text;
};

Value Empty() { return {VT_EMPTY, 0, 0, 0, {}}; }
Value Null() { return {VT_NULL, 0, 0, 0, {}}; }
// Currency goes through here already scaled by 10000, so Int(VT_CY, 25000) stands for 2.5.
Value Int(VARTYPE vt, int64_t i) { return {vt, i, 0, 0, {}}; }
Value UInt(VARTYPE vt, uint64_t u) { return {vt, 0, u, 0, {}}; }
Value Real(VARTYPE vt, double d) { return {vt, 0, 0, d, {}}; }
Value Text(std::u16string text) { return {VT_BSTR, 0, 0, 0, std::move(text)}; }
// Holds -1 for true, the number behind VARIANT_TRUE, though Fill and ExpectHolds only ask whether
// it is nonzero.
Value Bool(bool b) { return {VT_BOOL, b ? -1 : 0, 0, 0, {}}; }

// Overwrites the VARIANT without clearing it, so it may be uninitialised but must not own
// anything. Afterwards it may own a string, which the caller has to release with VariantClear.
void Fill(const Value& value, VARIANT* v) {
  v->vt = value.vt;
  // Zeroing the 64-bit member first gives the narrower types a defined remainder, and gives types
  // without a case below a zero payload.
  v->llVal = 0;
  switch (value.vt) {
    case VT_I1: v->cVal = static_cast<CHAR>(value.i); break;
    case VT_I2: v->iVal = static_cast<SHORT>(value.i); break;
    case VT_I4: v->lVal = static_cast<LONG>(value.i); break;
    case VT_INT: v->intVal = static_cast<INT>(value.i); break;
    case VT_I8: v->llVal = value.i; break;
    case VT_ERROR: v->scode = static_cast<SCODE>(value.i); break;
    case VT_CY: v->cyVal.int64 = value.i; break;
    case VT_BOOL: v->boolVal = value.i ? VARIANT_TRUE : VARIANT_FALSE; break;
    case VT_UI1: v->bVal = static_cast<BYTE>(value.u); break;
    case VT_UI2: v->uiVal = static_cast<USHORT>(value.u); break;
    case VT_UI4: v->ulVal = static_cast<ULONG>(value.u); break;
    case VT_UINT: v->uintVal = static_cast<UINT>(value.u); break;
    case VT_UI8: v->ullVal = value.u; break;
    case VT_R4: v->fltVal = static_cast<float>(value.d); break;
    case VT_R8: v->dblVal = value.d; break;
    case VT_DATE: v->date = value.d; break;
    // The explicit length makes an empty text a real string of length zero, not a null pointer.
    case VT_BSTR: v->bstrVal = SysAllocStringLen(value.text.data(), static_cast<UINT>(value.text.size())); break;
    // VT_EMPTY, VT_NULL and VT_HRESULT end here with only their type set.
    default: break;
  }
}

// Compares the type first and stops on a mismatch, because the switch would otherwise read a union
// member that was not written. The fatal assertions leave only this helper; the calling test goes
// on.
void ExpectHolds(const VARIANT& v, const Value& expected) {
  ASSERT_EQ(v.vt, expected.vt);
  switch (expected.vt) {
    case VT_I1: EXPECT_EQ(v.cVal, expected.i); break;
    case VT_I2: EXPECT_EQ(v.iVal, expected.i); break;
    case VT_I4: EXPECT_EQ(v.lVal, expected.i); break;
    case VT_INT: EXPECT_EQ(v.intVal, expected.i); break;
    case VT_I8: EXPECT_EQ(v.llVal, expected.i); break;
    case VT_CY: EXPECT_EQ(v.cyVal.int64, expected.i); break;
    case VT_BOOL: EXPECT_EQ(v.boolVal, expected.i ? VARIANT_TRUE : VARIANT_FALSE); break;
    case VT_UI1: EXPECT_EQ(v.bVal, expected.u); break;
    case VT_UI2: EXPECT_EQ(v.uiVal, expected.u); break;
    case VT_UI4: EXPECT_EQ(v.ulVal, expected.u); break;
    case VT_UINT: EXPECT_EQ(v.uintVal, expected.u); break;
    case VT_UI8: EXPECT_EQ(v.ullVal, expected.u); break;
    case VT_R4: EXPECT_FLOAT_EQ(v.fltVal, static_cast<float>(expected.d)); break;
    case VT_R8: EXPECT_DOUBLE_EQ(v.dblVal, expected.d); break;
    // Dates are day counts built from fractions such as 12.5 / 24, so they are compared with a
    // tolerance. 1e-9 of a day is about 86 microseconds, far below the seconds that the texts
    // express.
    case VT_DATE: EXPECT_NEAR(v.date, expected.d, 1e-9); break;
    case VT_BSTR:
      ASSERT_NE(v.bstrVal, nullptr);
      // Taking the length from the string itself also catches a wrong length prefix, which a
      // comparison up to the first zero would miss.
      EXPECT_EQ(std::u16string(v.bstrVal, SysStringLen(v.bstrVal)), expected.text);
      break;
    // For VT_EMPTY and VT_NULL the type is the whole value.
    default: break;
  }
}

// One row of the table: the source, the requested type and the status to expect. The expected
// value is read only when the status is S_OK, so failing rows leave it as {}.
struct Coercion {
  Value source;
  VARTYPE target;
  HRESULT status;
  Value expected;
  USHORT flags = 0;
};

// As text these two limits have 19 and 20 digits, more than a double can keep. The rows that use
// them fail if the conversion goes through VT_R8 on the way.
constexpr int64_t kI8Max = std::numeric_limits<int64_t>::max();
constexpr uint64_t kUI8Max = std::numeric_limits<uint64_t>::max();
constexpr double kNoon = 0.5;
// Dates count days from 1899-12-30, with the time of day as the fraction. Before that day the
// fraction still runs forward from midnight: -1.25 is day -1, 1899-12-29, at 06:00, and -0.5 is
// day 0 at 12:00.
constexpr double kDay = 45352;  // 2024-03-01

// Ties show the rounding rule and the limits together: 32767.5 goes to the even 32768 and
// overflows VT_I2, while -32768.5 goes to the even -32768 and still fits. Rounding comes before
// the range check, so -0.4 becomes 0 and is accepted as unsigned. Text follows the same path once
// parsed, so "2.5" gives 2 and "\t3.5" gives 4. Currency is unscaled first: 25000 is 2.5 and also
// gives 2. A new row needs no other change, since the test walks the whole array.
const Coercion kCoercions[] = {
    // Numbers to integers round half to even and overflow out of range.
    {Real(VT_R8, 2.5), VT_I4, S_OK, Int(VT_I4, 2)},
    {Real(VT_R8, 3.5), VT_I4, S_OK, Int(VT_I4, 4)},
    {Real(VT_R8, -2.5), VT_I4, S_OK, Int(VT_I4, -2)},
    {Real(VT_R8, -3.5), VT_I2, S_OK, Int(VT_I2, -4)},
    {Real(VT_R8, 0.5), VT_I4, S_OK, Int(VT_I4, 0)},
    {Real(VT_R8, 2.6), VT_I1, S_OK, Int(VT_I1, 3)},
    {Real(VT_R4, 1.5), VT_UI1, S_OK, UInt(VT_UI1, 2)},
    {Real(VT_R8, -0.4), VT_UI4, S_OK, UInt(VT_UI4, 0)},
    {Real(VT_R8, 32767.5), VT_I2, DISP_E_OVERFLOW, {}},
    {Real(VT_R8, -32768.5), VT_I2, S_OK, Int(VT_I2, -32768)},
    {Real(VT_R8, 1e20), VT_I8, DISP_E_OVERFLOW, {}},
    {Real(VT_R8, std::nan("")), VT_I4, DISP_E_OVERFLOW, {}},
    {Real(VT_DATE, kDay + 0.75), VT_I4, S_OK, Int(VT_I4, 45353)},
    {Int(VT_I4, 256), VT_UI1, DISP_E_OVERFLOW, {}},
    {Int(VT_I4, -1), VT_UI1, DISP_E_OVERFLOW, {}},
    {Int(VT_I2, -1), VT_UI4, DISP_E_OVERFLOW, {}},
    {Int(VT_I4, 255), VT_UI1, S_OK, UInt(VT_UI1, 255)},
    {Int(VT_I8, kI8Max), VT_UI8, S_OK, UInt(VT_UI8, uint64_t(kI8Max))},
    {UInt(VT_UI8, kUI8Max), VT_I8, DISP_E_OVERFLOW, {}},
    {UInt(VT_UI4, 0xFFFFFFFF), VT_INT, DISP_E_OVERFLOW, {}},
    {Int(VT_I1, -128), VT_I8, S_OK, Int(VT_I8, -128)},
    {Int(VT_INT, 7), VT_UINT, S_OK, UInt(VT_UINT, 7)},
    {UInt(VT_UI2, 65535), VT_R8, S_OK, Real(VT_R8, 65535)},
    {Int(VT_I4, 3), VT_R4, S_OK, Real(VT_R4, 3)},
    {Real(VT_R8, 1e300), VT_R4, DISP_E_OVERFLOW, {}},
    {Int(VT_I4, 5), VT_CY, S_OK, Int(VT_CY, 50000)},
    {Int(VT_CY, 25000), VT_I4, S_OK, Int(VT_I4, 2)},
    // Booleans.
    {Real(VT_R8, 0), VT_BOOL, S_OK, Bool(false)},
    {Real(VT_R8, 0.1), VT_BOOL, S_OK, Bool(true)},
    {Int(VT_I4, -5), VT_BOOL, S_OK, Bool(true)},
    {Bool(true), VT_I4, S_OK, Int(VT_I4, -1)},
    {Bool(true), VT_I2, S_OK, Int(VT_I2, -1)},
    {Bool(false), VT_R8, S_OK, Real(VT_R8, 0)},
    {Bool(true), VT_UI1, S_OK, UInt(VT_UI1, 255)},
    {Bool(true), VT_BSTR, S_OK, Text(u"-1")},
    {Bool(false), VT_BSTR, S_OK, Text(u"0")},
    {Bool(true), VT_BSTR, S_OK, Text(u"True"), VARIANT_ALPHABOOL},
    {Text(u"True"), VT_BOOL, S_OK, Bool(true)},
    {Text(u" fALSE "), VT_BOOL, S_OK, Bool(false)},
    {Text(u"0"), VT_BOOL, S_OK, Bool(false)},
    {Text(u"-2.5"), VT_BOOL, S_OK, Bool(true)},
    {Text(u"yes"), VT_BOOL, DISP_E_TYPEMISMATCH, {}},
    // Text to numbers: blanks, sign, digits, point, exponent; then as the number.
    {Text(u" 42 "), VT_I4, S_OK, Int(VT_I4, 42)},
    {Text(u"-7"), VT_I2, S_OK, Int(VT_I2, -7)},
    {Text(u"+3"), VT_UI1, S_OK, UInt(VT_UI1, 3)},
    {Text(u"2.5"), VT_I4, S_OK, Int(VT_I4, 2)},
    {Text(u"\t3.5"), VT_I4, S_OK, Int(VT_I4, 4)},
    {Text(u"1e3"), VT_I4, S_OK, Int(VT_I4, 1000)},
    {Text(u"1.5E+2"), VT_R8, S_OK, Real(VT_R8, 150)},
    {Text(u".5"), VT_R8, S_OK, Real(VT_R8, 0.5)},
    {Text(u"5."), VT_R4, S_OK, Real(VT_R4, 5)},
    {Text(u"9223372036854775807"), VT_I8, S_OK, Int(VT_I8, kI8Max)},
    {Text(u"18446744073709551615"), VT_UI8, S_OK, UInt(VT_UI8, kUI8Max)},
    {Text(u"99999"), VT_I2, DISP_E_OVERFLOW, {}},
    {Text(u"1e400"), VT_R8, DISP_E_OVERFLOW, {}},
    {Text(u"1e-400"), VT_R8, S_OK, Real(VT_R8, 0)},
    {Text(u"abc"), VT_I4, DISP_E_TYPEMISMATCH, {}},
    {Text(u""), VT_I4, DISP_E_TYPEMISMATCH, {}},
    {Text(u"12abc"), VT_I4, DISP_E_TYPEMISMATCH, {}},
    {Text(u"1 2"), VT_I4, DISP_E_TYPEMISMATCH, {}},
    {Text(u"1e"), VT_R8, DISP_E_TYPEMISMATCH, {}},
    {Text(u"1,5"), VT_R8, DISP_E_TYPEMISMATCH, {}},
    // Numbers to text: integers plain, reals in their shortest round-trip form.
    {Int(VT_I4, 5), VT_BSTR, S_OK, Text(u"5")},
    {Int(VT_I2, -1), VT_BSTR, S_OK, Text(u"-1")},
    {UInt(VT_UI8, kUI8Max), VT_BSTR, S_OK, Text(u"18446744073709551615")},
    {Real(VT_R8, 2.5), VT_BSTR, S_OK, Text(u"2.5")},
    {Real(VT_R8, 100), VT_BSTR, S_OK, Text(u"100")},
    {Real(VT_R8, 0.1), VT_BSTR, S_OK, Text(u"0.1")},
    {Real(VT_R4, 0.1), VT_BSTR, S_OK, Text(u"0.1")},
    {Real(VT_R8, -0.0), VT_BSTR, S_OK, Text(u"0")},
    {Real(VT_R8, 1e20), VT_BSTR, S_OK, Text(u"1E+20")},
    {Real(VT_R8, 1e-5), VT_BSTR, S_OK, Text(u"1E-05")},
    {Int(VT_CY, -25000), VT_BSTR, S_OK, Text(u"-2.5")},
    // Dates: ISO 8601 text both ways, numbers as day counts.
    {Text(u"2024-03-01"), VT_DATE, S_OK, Real(VT_DATE, kDay)},
    {Text(u"2024-03-01T12:30"), VT_DATE, S_OK, Real(VT_DATE, kDay + 12.5 / 24)},
    {Text(u" 2024-03-01 12:30:15 "), VT_DATE, S_OK, Real(VT_DATE, kDay + (12 * 3600 + 30 * 60 + 15) / 86400.0)},
    {Text(u"1899-12-29T06:00:00"), VT_DATE, S_OK, Real(VT_DATE, -1.25)},
    {Text(u"45352.5"), VT_DATE, S_OK, Real(VT_DATE, kDay + kNoon)},
    {Text(u"2023-02-29"), VT_DATE, DISP_E_TYPEMISMATCH, {}},
    {Text(u"2024-13-01"), VT_DATE, DISP_E_TYPEMISMATCH, {}},
    {Text(u"2024-03-01T25:00"), VT_DATE, DISP_E_TYPEMISMATCH, {}},
    {Real(VT_DATE, kDay), VT_BSTR, S_OK, Text(u"2024-03-01")},
    {Real(VT_DATE, kDay + kNoon), VT_BSTR, S_OK, Text(u"2024-03-01T12:00:00")},
    {Real(VT_DATE, -1.25), VT_BSTR, S_OK, Text(u"1899-12-29T06:00:00")},
    {Real(VT_DATE, -0.5), VT_BSTR, S_OK, Text(u"1899-12-30T12:00:00")},
    {Real(VT_DATE, 0), VT_BSTR, S_OK, Text(u"1899-12-30")},
    {Real(VT_DATE, 1e9), VT_BSTR, DISP_E_OVERFLOW, {}},
    {Int(VT_I4, 2), VT_DATE, S_OK, Real(VT_DATE, 2)},
    {Real(VT_R8, 1e9), VT_DATE, DISP_E_OVERFLOW, {}},
    {Real(VT_DATE, kDay), VT_R8, S_OK, Real(VT_R8, kDay)},
    // Empty, null and errors.
    {Empty(), VT_I4, S_OK, Int(VT_I4, 0)},
    {Empty(), VT_R8, S_OK, Real(VT_R8, 0)},
    {Empty(), VT_BSTR, S_OK, Text(u"")},
    {Empty(), VT_BOOL, S_OK, Bool(false)},
    {Empty(), VT_DATE, S_OK, Real(VT_DATE, 0)},
    {Empty(), VT_NULL, S_OK, Null()},
    {Null(), VT_I4, DISP_E_TYPEMISMATCH, {}},
    {Null(), VT_BSTR, DISP_E_TYPEMISMATCH, {}},
    {Null(), VT_EMPTY, DISP_E_TYPEMISMATCH, {}},
    {Null(), VT_NULL, S_OK, Null()},
    {Null(), VT_VARIANT, S_OK, Null()},
    {Int(VT_I4, 9), VT_VARIANT, S_OK, Int(VT_I4, 9)},
    {Text(u"same"), VT_BSTR, S_OK, Text(u"same")},
    {Int(VT_ERROR, DISP_E_PARAMNOTFOUND), VT_I4, DISP_E_TYPEMISMATCH, {}},
    {Int(VT_I4, 1), VT_ERROR, DISP_E_TYPEMISMATCH, {}},
    {Int(VT_I4, 1), VT_DISPATCH, DISP_E_TYPEMISMATCH, {}},
    {Int(VT_I4, 1), VT_ARRAY | VT_I4, DISP_E_TYPEMISMATCH, {}},
    // Types that are no conversion target or no value.
    {Int(VT_I4, 1), VT_I4 | VT_BYREF, DISP_E_BADVARTYPE, {}},
    {Int(VT_I4, 1), VT_VOID, DISP_E_BADVARTYPE, {}},
    {Int(VT_HRESULT, 1), VT_I4, DISP_E_BADVARTYPE, {}},
};

TEST(VariantChangeType, CoercionTable) {
  for (size_t index = 0; index < std::size(kCoercions); ++index) {
    const Coercion& c = kCoercions[index];
    // The number in the trace is the zero-based index into kCoercions, not a source line.
    SCOPED_TRACE(testing::Message() << "line " << index << ": vt " << c.source.vt << " to " << c.target);
    VARIANT source, result;
    Fill(c.source, &source);
    // The conversion clears its destination, so result has to be a valid VARIANT before the call.
    VariantInit(&result);
    // A non-fatal check lets the remaining rows run after a mismatch.
    EXPECT_EQ(VariantChangeTypeEx(&result, &source, LOCALE_USER_DEFAULT, c.flags, c.target), c.status);
    if (c.status == S_OK) {
      ExpectHolds(result, c.expected);
    } else {
      // A failed conversion must not leave a partial value behind in a separate destination.
      EXPECT_EQ(result.vt, VT_EMPTY);
    }
    VariantClear(&result);
    // VT_HRESULT is not a type that a VARIANT may hold, so VariantClear is not used on that row's
    // source; it owns nothing that would need freeing.
    if (source.vt != VT_HRESULT) VariantClear(&source);
  }
}

// German writes 1.5 with a comma, so a conversion that honoured the locale would give "1,5" here
// and would not read "1.5" back as the same number.
TEST(VariantChangeType, FormatsIgnoreTheLocale) {
  VARIANT source, result;
  source.vt = VT_R8;
  source.dblVal = 1.5;
  VariantInit(&result);
  const LCID german = MAKELCID(MAKELANGID(LANG_GERMAN, SUBLANG_DEFAULT), SORT_DEFAULT);
  ASSERT_EQ(VariantChangeTypeEx(&result, &source, german, 0, VT_BSTR), S_OK);
  EXPECT_EQ(std::u16string(result.bstrVal), u"1.5");
  // Source and destination are the same VARIANT, so the string is released by the conversion and
  // no VariantClear is needed at the end.
  ASSERT_EQ(VariantChangeTypeEx(&result, &result, german, 0, VT_R8), S_OK);
  EXPECT_EQ(result.dblVal, 1.5);
}

// With one VARIANT as both source and destination, the old value may be released only after the
// new one has been made.
TEST(VariantChangeType, InPlaceReplacesTheSource) {
  VARIANT v;
  Fill(Text(u"12"), &v);
  ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_I4), S_OK);  // the string is freed
  ExpectHolds(v, Int(VT_I4, 12));
  ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_BSTR), S_OK);
  ExpectHolds(v, Text(u"12"));
  // A failed conversion in place leaves the source as it was.
  EXPECT_EQ(VariantChangeType(&v, &v, 0, VT_NULL), DISP_E_TYPEMISMATCH);
  // This differs from a separate destination, which is left empty on failure. The string is still
  // owned here and needs the VariantClear below.
  ExpectHolds(v, Text(u"12"));
  VariantClear(&v);
}

TEST(VariantChangeType, DestinationIsClearedFirst) {
  CountingUnknown object;
  VARIANT source, destination;
  Fill(Int(VT_I4, 3), &source);
  // This reference belongs to the destination, which is filled by hand next. It brings the count
  // to two, and clearing the destination has to bring it back to one.
  object.AddRef();
  destination.vt = VT_UNKNOWN;
  destination.punkVal = &object;
  ASSERT_EQ(VariantChangeType(&destination, &source, 0, VT_BSTR), S_OK);
  EXPECT_EQ(object.references, 1u);
  ExpectHolds(destination, Text(u"3"));
  // Also when the conversion fails.
  EXPECT_EQ(VariantChangeType(&destination, &source, 0, VT_ERROR), DISP_E_TYPEMISMATCH);
  // The string "3" from the first conversion is released although no new value replaces it, so the
  // test has nothing left to clear.
  EXPECT_EQ(destination.vt, VT_EMPTY);
}

// References are borrowed: the conversion reads through them but may neither free nor change what
// they point at. The same BSTR is seen here directly, by reference and through an inner VARIANT.
TEST(VariantChangeType, ReferencesAreFollowedAndLeftAlone) {
  LONG number = 41;
  BSTR text = SysAllocString(u"2.5");
  VARIANT inner;
  inner.vt = VT_BSTR;
  // inner shares the string without owning a copy. It is therefore never cleared, and
  // SysFreeString at the end frees the string once.
  inner.bstrVal = text;
  VARIANT source, result;
  VariantInit(&result);

  source.vt = VT_I4 | VT_BYREF;
  source.plVal = &number;
  ASSERT_EQ(VariantChangeType(&result, &source, 0, VT_BSTR), S_OK);
  ExpectHolds(result, Text(u"41"));

  source.vt = VT_BSTR | VT_BYREF;
  source.pbstrVal = &text;
  ASSERT_EQ(VariantChangeType(&result, &source, 0, VT_R8), S_OK);
  ExpectHolds(result, Real(VT_R8, 2.5));

  source.vt = VT_VARIANT | VT_BYREF;
  source.pvarVal = &inner;
  ASSERT_EQ(VariantChangeType(&result, &source, 0, VT_I2), S_OK);
  // The inner string is parsed as 2.5 and then rounded to the even 2.
  ExpectHolds(result, Int(VT_I2, 2));

  // In place, the reference becomes the converted value; what it pointed at stays.
  ASSERT_EQ(VariantChangeType(&source, &source, 0, VT_BSTR), S_OK);
  ExpectHolds(source, Text(u"2.5"));
  // A different pointer proves that source got a string of its own. Had it kept the shared one,
  // clearing source would free text too early.
  EXPECT_NE(source.bstrVal, text);
  EXPECT_EQ(inner.bstrVal, text);
  VariantClear(&source);

  // Conversion to the same type still dereferences.
  source.vt = VT_I4 | VT_BYREF;
  source.plVal = &number;
  ASSERT_EQ(VariantChangeType(&result, &source, 0, VT_I4), S_OK);
  // The result has to be a plain VT_I4 without VT_BYREF, so equal base types are no reason to copy
  // the VARIANT unchanged.
  ExpectHolds(result, Int(VT_I4, 41));
  source.plVal = nullptr;
  // A null reference is reported as a bad argument, not as a type mismatch.
  EXPECT_EQ(VariantChangeType(&result, &source, 0, VT_I4), E_INVALIDARG);

  VariantClear(&result);
  SysFreeString(text);
}

// An object converts by way of its value, read through one Invoke for each conversion. The
// invocation count shows when the object was asked and when it was not.
TEST(VariantChangeType, ObjectsStandForTheirValueProperty) {
  ValueObject object;
  Fill(Int(VT_I4, 7), &object.value);
  VARIANT source, result;
  VariantInit(&result);
  source.vt = VT_DISPATCH;
  // source borrows the stack object without AddRef, so it is never cleared. The references counted
  // below are the object's own first one and the one held by result.
  source.pdispVal = &object;

  ASSERT_EQ(VariantChangeType(&result, &source, 0, VT_BSTR), S_OK);
  ExpectHolds(result, Text(u"7"));
  EXPECT_EQ(object.invocations, 1);
  ASSERT_EQ(VariantChangeType(&result, &source, 0, VT_R8), S_OK);
  ExpectHolds(result, Real(VT_R8, 7));

  EXPECT_EQ(VariantChangeType(&result, &source, VARIANT_NOVALUEPROP, VT_I4), DISP_E_TYPEMISMATCH);
  // The count stays at the two earlier conversions, so VARIANT_NOVALUEPROP refuses before the
  // object is called.
  EXPECT_EQ(object.invocations, 2);
  object.failure = DISP_E_MEMBERNOTFOUND;
  // The object's own error code is not passed on; the caller sees a type mismatch.
  EXPECT_EQ(VariantChangeType(&result, &source, 0, VT_I4), DISP_E_TYPEMISMATCH);

  // Object to object keeps the object.
  ASSERT_EQ(VariantChangeType(&result, &source, 0, VT_DISPATCH), S_OK);
  EXPECT_EQ(result.pdispVal, &object);
  EXPECT_EQ(object.references, 2u);
  ASSERT_EQ(VariantChangeType(&result, &source, 0, VT_UNKNOWN), S_OK);
  EXPECT_EQ(result.vt, VT_UNKNOWN);
  // The count is still two because the reference for the previous result is released when the new
  // one is stored.
  EXPECT_EQ(object.references, 2u);
  VariantClear(&result);
  EXPECT_EQ(object.references, 1u);

  source.pdispVal = nullptr;
  // A null object pointer has no value to read and gives the same error as an object without one.
  EXPECT_EQ(VariantChangeType(&result, &source, 0, VT_I4), DISP_E_TYPEMISMATCH);
}

TEST(VariantChangeType, UnknownBecomesDispatchThroughQueryInterface) {
  ValueObject dispatchable;
  CountingUnknown plain;
  VARIANT source, result;
  VariantInit(&result);
  source.vt = VT_UNKNOWN;

  source.punkVal = &dispatchable;
  ASSERT_EQ(VariantChangeType(&result, &source, 0, VT_DISPATCH), S_OK);
  EXPECT_EQ(result.vt, VT_DISPATCH);
  // The cast picks the IDispatch part of the object, which is the pointer that result must hold.
  EXPECT_EQ(result.pdispVal, static_cast<IDispatch*>(&dispatchable));
  EXPECT_EQ(dispatchable.references, 2u);
  VariantClear(&result);

  source.punkVal = &plain;
  // plain offers no IDispatch, and the failed query is reported as a type mismatch, not as
  // E_NOINTERFACE.
  EXPECT_EQ(VariantChangeType(&result, &source, 0, VT_DISPATCH), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(VariantChangeType(&result, &source, 0, VT_I4), DISP_E_TYPEMISMATCH);
  // Both counts are back at one, so neither the refused conversions nor the cleared result left a
  // reference behind.
  EXPECT_EQ(plain.references, 1u);
  EXPECT_EQ(dispatchable.references, 1u);
}

TEST(VariantChangeType, ArraysConvertOnlyToTheirOwnType) {
  VARIANT source, result;
  VariantInit(&result);
  source.vt = VT_ARRAY | VT_BSTR;
  source.parray = SafeArrayCreateVector(VT_BSTR, 0, 1);
  ASSERT_EQ(VariantChangeType(&result, &source, 0, VT_ARRAY | VT_BSTR), S_OK);
  // Conversion to the same array type makes a copy. With a shared descriptor, the two VariantClear
  // calls below would destroy one array twice.
  EXPECT_NE(result.parray, source.parray);
  // The element type has to match as well; elements are not converted one by one. The string array
  // is also refused as a plain string.
  EXPECT_EQ(VariantChangeType(&result, &source, 0, VT_ARRAY | VT_I4), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(VariantChangeType(&result, &source, 0, VT_BSTR), DISP_E_TYPEMISMATCH);
  VariantClear(&result);
  VariantClear(&source);
}

}  // namespace
