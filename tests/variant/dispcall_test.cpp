/*
 * Tests DispCallFunc, which calls a function by v-table offset or address with arguments described
 * by VARIANTs, and PreparedDispCall, which sets up the types once and is then called repeatedly.
 * Callee implements ICallee and records what reaches it, so a test can compare what was sent with
 * what arrived. The offsets come from Slot and depend on the order in which ICallee declares its
 * members. Two outcomes are checked apart: the status of DispCallFunc says whether the call was
 * made, and result holds what the called function returned.
 */
#include <ole2.h>
#include <platform_dispcall.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// An interface shaped like the generated ones: IUnknown first, then STDMETHOD members.
struct ICallee : public IUnknown {
  // Declaration order fixes the v-table slots that the enumerators below number. A new member
  // belongs at the end, with its enumerator; inserting or moving one would make the tests call the
  // wrong function.
  STDMETHOD(TakeShort)(SHORT value) PURE;
  STDMETHOD(TakeDouble)(DOUBLE value, DOUBLE* twice) PURE;
  STDMETHOD(TakeText)(BSTR text, LONG* length) PURE;
  STDMETHOD(TakeVariant)(VARIANT value) PURE;
  // Mixes integer, floating-point and by-value structure arguments, so that a slip in placing one
  // of them shifts or spoils what the callee sees.
  STDMETHOD(TakeMixed)(BYTE byte, VARIANT_BOOL flag, FLOAT single, LONGLONG big, VARIANT value, SHORT after,
                       DOUBLE last, IUnknown* object) PURE;
  STDMETHOD_(DOUBLE, Half)(LONG value) PURE;
  STDMETHOD_(SHORT, Negate)(SHORT value) PURE;
  // A VARIANT is too large for the usual 64-bit conventions to return in registers, so this goes
  // through a hidden pointer to the result.
  STDMETHOD_(VARIANT, MakeVariant)(LONG value) PURE;
  STDMETHOD(Fail)() PURE;
  STDMETHOD(TakeIntegers)(CHAR tiny, USHORT small, LONG value, ULONG unsignedValue, LONGLONG big) PURE;
  STDMETHOD(TakeIntegersAndPointer)(CHAR tiny, USHORT small, LONG value, ULONG unsignedValue, LONGLONG big,
                                    LONG* sum) PURE;
};

// Byte offset of a v-table entry: Slot(3) is 24 with 8-byte pointers.
constexpr ULONG_PTR Slot(int index) { return index * sizeof(void*); }
enum : int {
  // Slots 0 to 2 belong to IUnknown.
  kTakeShort = 3,
  kTakeDouble,
  kTakeText,
  kTakeVariant,
  kTakeMixed,
  kHalf,
  kNegate,
  kMakeVariant,
  kFail,
  kTakeIntegers,
  kTakeIntegersAndPointer
};

// Lives on the test's stack, so the reference counts are constants and Release never deletes it.
// The fields at the end keep the last values received.
class Callee final : public ICallee {
 public:
  STDMETHODIMP QueryInterface(REFIID, void** ppv) override {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP TakeShort(SHORT value) override {
    shortSeen = value;
    return S_OK;
  }
  STDMETHODIMP TakeDouble(DOUBLE value, DOUBLE* twice) override {
    *twice = value * 2;
    return S_OK;
  }
  STDMETHODIMP TakeText(BSTR text, LONG* length) override {
    // Takes a copy, because the BSTR stays the caller's and is freed by the test.
    textSeen = text;
    *length = static_cast<LONG>(SysStringLen(text));
    // A success code other than S_OK, so the test can tell the callee's return value from the
    // status of DispCallFunc.
    return S_FALSE;
  }
  STDMETHODIMP TakeVariant(VARIANT value) override {
    // Copies every byte, including any that a member-wise assignment need not carry over, for the
    // exact comparison in the test.
    std::memcpy(&variantSeen, &value, sizeof value);
    return S_OK;
  }
  STDMETHODIMP TakeMixed(BYTE byte, VARIANT_BOOL flag, FLOAT single, LONGLONG big, VARIANT value, SHORT after,
                         DOUBLE last, IUnknown* object) override {
    mixedSeen = std::to_string(byte) + " " + std::to_string(flag) + " " + std::to_string(single) + " " +
                std::to_string(big) + " " + std::to_string(value.lVal) + " " + std::to_string(after) + " " +
                std::to_string(last) + " " + (object == this ? "self" : "other");
    return S_OK;
  }
  STDMETHODIMP_(DOUBLE) Half(LONG value) override { return value / 2.0; }
  STDMETHODIMP_(SHORT) Negate(SHORT value) override { return static_cast<SHORT>(-value); }
  STDMETHODIMP_(VARIANT) MakeVariant(LONG value) override {
    VARIANT v;
    v.vt = VT_I4;
    v.wReserved1 = v.wReserved2 = v.wReserved3 = 0;
    // Clears the whole 8-byte value first; lVal then sets just four bytes of it.
    v.llVal = 0;
    v.lVal = value;
    return v;
  }
  STDMETHODIMP Fail() override { return DISP_E_EXCEPTION; }
  STDMETHODIMP TakeIntegers(CHAR tiny, USHORT small, LONG value, ULONG unsignedValue, LONGLONG big) override {
    integersSeen = std::to_string(int(tiny)) + " " + std::to_string(small) + " " + std::to_string(value) + " " +
                   std::to_string(unsignedValue) + " " + std::to_string(big);
    return S_OK;
  }
  STDMETHODIMP TakeIntegersAndPointer(CHAR tiny, USHORT small, LONG value, ULONG unsignedValue, LONGLONG big,
                                      LONG* sum) override {
    // Records through the shorter method, so the calls with and without the extra pointer can be
    // held against one expected string.
    TakeIntegers(tiny, small, value, unsignedValue, big);
    *sum = LONG(tiny + small + value);
    return S_FALSE;
  }

  SHORT shortSeen = 0;
  std::u16string textSeen;
  VARIANT variantSeen{};
  std::string mixedSeen;
  std::string integersSeen;
};

// Zeroes the whole structure, so that bytes a test does not set have a known value.
VARIANT Arg(VARTYPE vt) {
  VARIANT v;
  std::memset(&v, 0, sizeof v);
  v.vt = vt;
  return v;
}

TEST(DispCallFunc, PassesScalarsPointersAndTextToVirtualMembers) {
  Callee callee;
  ICallee* object = &callee;
  VARIANT result;

  VARIANT number = Arg(VT_I2);
  number.iVal = -1234;
  VARTYPE shortTypes[] = {VT_I2};
  VARIANTARG* shortArgs[] = {&number};
  ASSERT_EQ(DispCallFunc(object, Slot(kTakeShort), CC_STDCALL, VT_HRESULT, 1, shortTypes, shortArgs, &result), S_OK);
  EXPECT_EQ(callee.shortSeen, -1234);
  // For a VT_HRESULT return the callee's code is placed in lVal and the type is marked to match.
  EXPECT_EQ(result.vt, VT_HRESULT);
  EXPECT_EQ(result.lVal, S_OK);

  double twice = 0;
  VARIANT real = Arg(VT_R8);
  real.dblVal = 1.25;
  // A VT_BYREF argument carries an address: the callee receives the pointer itself and writes
  // through it into the local variable.
  VARIANT out = Arg(VT_R8 | VT_BYREF);
  out.pdblVal = &twice;
  VARTYPE doubleTypes[] = {VT_R8, VT_R8 | VT_BYREF};
  VARIANTARG* doubleArgs[] = {&real, &out};
  ASSERT_EQ(DispCallFunc(object, Slot(kTakeDouble), CC_STDCALL, VT_HRESULT, 2, doubleTypes, doubleArgs, &result), S_OK);
  EXPECT_EQ(twice, 2.5);

  LONG length = 0;
  VARIANT text = Arg(VT_BSTR);
  text.bstrVal = SysAllocString(u"Title");
  VARIANT lengthOut = Arg(VT_I4 | VT_BYREF);
  lengthOut.plVal = &length;
  VARTYPE textTypes[] = {VT_BSTR, VT_I4 | VT_BYREF};
  VARIANTARG* textArgs[] = {&text, &lengthOut};
  ASSERT_EQ(DispCallFunc(object, Slot(kTakeText), CC_STDCALL, VT_HRESULT, 2, textTypes, textArgs, &result), S_OK);
  EXPECT_EQ(result.lVal, S_FALSE);
  EXPECT_EQ(callee.textSeen, u"Title");
  EXPECT_EQ(length, 5);
  // The call does not take over the string; the test still owns it and frees it once the checks
  // are done.
  VariantClear(&text);

  // With no arguments both arrays may be null. The callee's failure is not a failure of the call,
  // so the status is S_OK and the error code arrives in result.
  ASSERT_EQ(DispCallFunc(object, Slot(kFail), CC_STDCALL, VT_HRESULT, 0, nullptr, nullptr, &result), S_OK);
  EXPECT_EQ(result.lVal, DISP_E_EXCEPTION);
}

TEST(DispCallFunc, PassesAVariantByValueWithItsExactBytes) {
  Callee callee;
  VARIANT value;
  auto* bytes = reinterpret_cast<unsigned char*>(&value);
  // Gives each byte a different value, from 0xA0 upwards, so a lost or moved byte shows. Setting
  // vt afterwards replaces just the type field.
  for (size_t i = 0; i < sizeof value; ++i) bytes[i] = static_cast<unsigned char>(0xA0 + i);
  value.vt = VT_I4;
  // The type list decides how an argument is passed: VT_VARIANT sends the whole structure,
  // although its own vt says VT_I4.
  VARTYPE types[] = {VT_VARIANT};
  VARIANTARG* args[] = {&value};
  VARIANT result;
  ASSERT_EQ(
      DispCallFunc(static_cast<ICallee*>(&callee), Slot(kTakeVariant), CC_STDCALL, VT_HRESULT, 1, types, args, &result),
      S_OK);
  EXPECT_EQ(std::memcmp(&callee.variantSeen, &value, sizeof value), 0);
}

TEST(DispCallFunc, KeepsArgumentOrderAcrossRegistersAndStack) {
  Callee callee;
  ICallee* object = &callee;
  VARIANT byte = Arg(VT_UI1), flag = Arg(VT_BOOL), single = Arg(VT_R4), big = Arg(VT_I8), value = Arg(VT_I4),
          after = Arg(VT_I2), last = Arg(VT_R8), self = Arg(VT_UNKNOWN);
  byte.bVal = 200;
  flag.boolVal = VARIANT_TRUE;
  single.fltVal = 0.5f;
  // 2 to the power 40 needs more than 32 bits, so a cut to 32 bits would arrive as 0.
  big.llVal = 1LL << 40;
  value.lVal = 77;
  after.iVal = -3;
  last.dblVal = 6.75;
  self.punkVal = object;
  // The fifth entry is VT_VARIANT while that argument's own vt is VT_I4, so the callee gets the
  // structure and reads 77 from its lVal.
  VARTYPE types[] = {VT_UI1, VT_BOOL, VT_R4, VT_I8, VT_VARIANT, VT_I2, VT_R8, VT_UNKNOWN};
  VARIANTARG* args[] = {&byte, &flag, &single, &big, &value, &after, &last, &self};
  VARIANT result;
  ASSERT_EQ(DispCallFunc(object, Slot(kTakeMixed), CC_STDCALL, VT_HRESULT, 8, types, args, &result), S_OK);
  EXPECT_EQ(callee.mixedSeen, "200 -1 0.500000 1099511627776 77 -3 6.750000 self");
}

// Narrow values are widened by their own sign, whatever the rest of the VARIANT's value area
// holds; calls that fill the argument registers and calls one argument past them agree.
TEST(DispCallFunc, PassesIntegersByTheirOwnWidthInAndBeyondTheRegisters) {
  Callee callee;
  ICallee* object = &callee;
  VARIANT tiny = Arg(VT_I1), small = Arg(VT_UI2), value = Arg(VT_I4), unsignedValue = Arg(VT_UI4), big = Arg(VT_I8);
  tiny.llVal = -1;  // every byte set
  tiny.cVal = -5;
  // Sets all eight bytes before the two-byte value goes in. 65000 is 0xFDE8, so reading too many
  // bytes or extending the sign would give a negative number.
  small.llVal = -1;
  small.uiVal = 65000;
  value.llVal = -1;
  value.lVal = -70000;
  unsignedValue.llVal = -1;
  unsignedValue.ulVal = 4000000000u;
  big.llVal = -9000000000LL;
  const std::string expected = "-5 65000 -70000 4000000000 -9000000000";
  // Describes six arguments; the first call passes a count of 5 and so leaves the pointer at the
  // end unused. On 64-bit System V x86 the object and five integers fill the six integer
  // registers, and the pointer goes to the stack.
  VARTYPE types[] = {VT_I1, VT_UI2, VT_I4, VT_UI4, VT_I8, VT_I4 | VT_BYREF};
  LONG sum = 0;
  VARIANT sumOut = Arg(VT_I4 | VT_BYREF);
  sumOut.plVal = &sum;
  VARIANTARG* args[] = {&tiny, &small, &value, &unsignedValue, &big, &sumOut};
  VARIANT result;
  ASSERT_EQ(DispCallFunc(object, Slot(kTakeIntegers), CC_STDCALL, VT_HRESULT, 5, types, args, &result), S_OK);
  EXPECT_EQ(callee.integersSeen, expected);
  EXPECT_EQ(result.lVal, S_OK);
  // Emptied so that the second comparison cannot pass on what the first call left behind.
  callee.integersSeen.clear();
  ASSERT_EQ(DispCallFunc(object, Slot(kTakeIntegersAndPointer), CC_STDCALL, VT_HRESULT, 6, types, args, &result), S_OK);
  EXPECT_EQ(callee.integersSeen, expected);
  // Adds just the first three integers: -5 + 65000 - 70000 = -5005.
  EXPECT_EQ(sum, -5 + 65000 - 70000);
  EXPECT_EQ(result.lVal, S_FALSE);
}

TEST(DispCallFunc, ReturnsValuesOfTheGivenType) {
  Callee callee;
  ICallee* object = &callee;
  VARIANT argument = Arg(VT_I4);
  argument.lVal = 5;
  VARTYPE types[] = {VT_I4};
  // Holds the address of argument, so the changes to it below reach the later calls without a new
  // array.
  VARIANTARG* args[] = {&argument};
  VARIANT result;
  // The callee returns 5 / 2.0 as a double, which has to be fetched as a floating-point result,
  // not an integer one.
  ASSERT_EQ(DispCallFunc(object, Slot(kHalf), CC_STDCALL, VT_R8, 1, types, args, &result), S_OK);
  EXPECT_EQ(result.vt, VT_R8);
  EXPECT_EQ(result.dblVal, 2.5);

  VARTYPE shortTypes[] = {VT_I2};
  argument.vt = VT_I2;
  argument.iVal = 300;
  ASSERT_EQ(DispCallFunc(object, Slot(kNegate), CC_STDCALL, VT_I2, 1, shortTypes, args, &result), S_OK);
  EXPECT_EQ(result.vt, VT_I2);
  EXPECT_EQ(result.iVal, -300);

  argument.vt = VT_I4;
  argument.lVal = 123;
  ASSERT_EQ(DispCallFunc(object, Slot(kMakeVariant), CC_STDCALL, VT_VARIANT, 1, types, args, &result), S_OK);
  // A returned VARIANT becomes the result itself, so vt is the type the callee put in, not
  // VT_VARIANT.
  EXPECT_EQ(result.vt, VT_I4);
  EXPECT_EQ(result.lVal, 123);

  // VT_EMPTY as the return type drops the callee's HRESULT and leaves an empty result.
  ASSERT_EQ(DispCallFunc(object, Slot(kTakeShort), CC_STDCALL, VT_EMPTY, 1, shortTypes, args, &result), S_OK);
  EXPECT_EQ(result.vt, VT_EMPTY);
}

extern "C" LONG AddNumbers(LONG a, LONG b) { return a + b; }

TEST(DispCallFunc, CallsAPlainFunctionWithoutInstance) {
  VARIANT a = Arg(VT_I4), b = Arg(VT_I4);
  a.lVal = 40;
  b.lVal = 2;
  VARTYPE types[] = {VT_I4, VT_I4};
  VARIANTARG* args[] = {&a, &b};
  VARIANT result;
  // With a null instance the second argument is the function's address instead of a v-table
  // offset.
  ASSERT_EQ(DispCallFunc(nullptr, reinterpret_cast<ULONG_PTR>(&AddNumbers), CC_CDECL, VT_I4, 2, types, args, &result),
            S_OK);
  EXPECT_EQ(result.lVal, 42);
}

TEST(DispCallFunc, PreparedCallIsReused) {
  Callee callee;
  ICallee* object = &callee;
  qbplatform::PreparedDispCall call;
  EXPECT_FALSE(call.IsPrepared());
  VARTYPE types[] = {VT_I2};
  ASSERT_EQ(call.Prepare(true, CC_STDCALL, VT_I2, 1, types), S_OK);
  EXPECT_EQ(call.ArgumentCount(), 1u);
  // The prepared state must survive the move; from here on just the new object is used.
  qbplatform::PreparedDispCall moved = std::move(call);
  // Three calls through one preparation. 32767 is the largest SHORT, and its negative still fits.
  for (SHORT n : {1, -7, 32767}) {
    VARIANT argument = Arg(VT_I2);
    argument.iVal = n;
    VARIANTARG* args[] = {&argument};
    VARIANT result;
    ASSERT_EQ(moved.Call(object, Slot(kNegate), args, &result), S_OK);
    EXPECT_EQ(result.iVal, -n);
  }
}

TEST(DispCallFunc, RefusesWhatItCannotCall) {
  Callee callee;
  ICallee* object = &callee;
  VARIANT argument = Arg(VT_I2);
  VARIANTARG* args[] = {&argument};
  VARTYPE shortTypes[] = {VT_I2};
  // VT_EMPTY is accepted as a return type, as the test above shows, but it does not describe an
  // argument.
  VARTYPE badTypes[] = {VT_EMPTY};
  VARIANT result;
  EXPECT_EQ(DispCallFunc(object, Slot(kTakeShort), CC_FASTCALL, VT_HRESULT, 1, shortTypes, args, &result),
            E_INVALIDARG);
  EXPECT_EQ(DispCallFunc(object, Slot(kTakeShort), CC_STDCALL, VT_HRESULT, 1, badTypes, args, &result),
            DISP_E_BADVARTYPE);
  EXPECT_EQ(DispCallFunc(object, Slot(kTakeShort), CC_STDCALL, VT_DECIMAL, 1, shortTypes, args, &result),
            DISP_E_BADVARTYPE);
  EXPECT_EQ(DispCallFunc(object, Slot(kTakeShort), CC_STDCALL, VT_HRESULT, 1, nullptr, args, &result), E_INVALIDARG);
  // Offset 3 is not a multiple of the pointer size, so no v-table entry starts there.
  EXPECT_EQ(DispCallFunc(object, 3, CC_STDCALL, VT_HRESULT, 1, shortTypes, args, &result), E_INVALIDARG);
  VARIANTARG* missing[] = {nullptr};
  EXPECT_EQ(DispCallFunc(object, Slot(kTakeShort), CC_STDCALL, VT_HRESULT, 1, shortTypes, missing, &result),
            E_INVALIDARG);
  // With neither an instance nor an address there is nothing to call.
  EXPECT_EQ(DispCallFunc(nullptr, 0, CC_STDCALL, VT_EMPTY, 0, nullptr, nullptr, &result), E_INVALIDARG);
  qbplatform::PreparedDispCall unprepared;
  // Calling before Prepare has its own status, apart from the one for bad arguments.
  EXPECT_EQ(unprepared.Call(object, Slot(kTakeShort), args, &result), E_UNEXPECTED);
}

}  // namespace
