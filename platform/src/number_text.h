// Numbers as text for the VARIANT coercions: a locale-independent parser and the shortest
// round-trip formatting, always with a full stop as the decimal separator.
#pragma once
#include <oleauto.h>

#include <cstdint>
#include <string>

namespace number_text {

// A parsed number keeps integers exact; everything else is a double.
struct Number {
  enum class Kind { Signed, Unsigned, Real } kind = Kind::Signed;
  int64_t i = 0;
  uint64_t u = 0;
  double d = 0;
};

// Accepts blanks around an optional sign, digits with an optional decimal point, and an
// optional exponent ("  -12.5e3 "). Answers S_OK, DISP_E_TYPEMISMATCH for anything else,
// or DISP_E_OVERFLOW when the value is beyond a double.
HRESULT Parse(const OLECHAR* text, size_t length, Number* number);

// Integers without a decimal point; other values in their shortest form that reads back
// to the same value, with an exponent ("1E+20", "1E-05") where that form is shorter.
std::u16string FormatSigned(int64_t value);
std::u16string FormatUnsigned(uint64_t value);
std::u16string FormatDouble(double value);
std::u16string FormatFloat(float value);
// A currency amount (value / 10000) with up to four decimals, trailing zeros dropped.
std::u16string FormatCurrency(int64_t value);

// Blanks that may surround numbers, dates and Boolean names.
inline bool IsBlank(OLECHAR c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

}  // namespace number_text
