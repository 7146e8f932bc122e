// Number text: parsing with std::from_chars and formatting with std::to_chars, so that
// neither depends on the C library's locale.
#include "number_text.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace number_text {
namespace {

bool IsDigit(OLECHAR c) { return c >= u'0' && c <= u'9'; }

std::u16string Widen(std::string_view ascii) { return std::u16string(ascii.begin(), ascii.end()); }

}  // namespace

// Checks the syntax by hand while copying the characters into `ascii`, then converts that copy: as
// a 64-bit integer if there was no point or exponent, otherwise, or if the integer does not fit,
// as a double. `*number` is written only on success.
HRESULT Parse(const OLECHAR* text, size_t length, Number* number) {
  size_t pos = 0;
  size_t end = length;
  while (pos < end && IsBlank(text[pos])) ++pos;
  while (end > pos && IsBlank(text[end - 1])) --end;

  // The characters from_chars reads: an optional minus, digits, point, exponent.
  std::string ascii;
  bool negative = false;
  if (pos < end && (text[pos] == u'+' || text[pos] == u'-')) {
    negative = text[pos] == u'-';
    ++pos;
  }
  // A plus sign is dropped, since from_chars does not accept a leading one.
  if (negative) ascii += '-';
  // These two counts serve only to tell overflow from underflow when the double conversion reports
  // out of range.
  size_t integerDigits = 0;  // after leading zeros
  size_t fractionZeros = 0;  // leading zeros of the fraction while the integer part is 0
  size_t digits = 0;
  bool integral = true;
  for (; pos < end && IsDigit(text[pos]); ++pos, ++digits) {
    if (integerDigits > 0 || text[pos] != u'0') ++integerDigits;
    ascii += static_cast<char>(text[pos]);
  }
  if (pos < end && text[pos] == u'.') {
    integral = false;
    ascii += '.';
    bool leading = integerDigits == 0;
    for (++pos; pos < end && IsDigit(text[pos]); ++pos, ++digits) {
      if (leading && text[pos] == u'0')
        ++fractionZeros;
      else
        leading = false;
      ascii += static_cast<char>(text[pos]);
    }
  }
  // One digit on either side of the point is enough: ".5" and "5." pass, "." and blank text do
  // not.
  if (digits == 0) return DISP_E_TYPEMISMATCH;
  int64_t exponent = 0;
  if (pos < end && (text[pos] == u'e' || text[pos] == u'E')) {
    integral = false;
    ascii += 'e';
    ++pos;
    bool negativeExponent = false;
    if (pos < end && (text[pos] == u'+' || text[pos] == u'-')) {
      negativeExponent = text[pos] == u'-';
      ascii += static_cast<char>(text[pos]);
      ++pos;
    }
    if (pos == end || !IsDigit(text[pos])) return DISP_E_TYPEMISMATCH;
    for (; pos < end && IsDigit(text[pos]); ++pos) {
      ascii += static_cast<char>(text[pos]);
      // Stops growing at six digits so that a long exponent cannot overflow; `ascii` still
      // receives every digit.
      if (exponent < 100000) exponent = exponent * 10 + (text[pos] - u'0');
    }
    if (negativeExponent) exponent = -exponent;
  }
  if (pos != end) return DISP_E_TYPEMISMATCH;

  const char* first = ascii.data();
  const char* last = ascii.data() + ascii.size();
  // An integer too large for its type falls through to the double: 18446744073709551615 stays
  // exact, one more becomes Real. "5." is Real as well, because of its point.
  if (integral) {
    if (negative) {
      int64_t value;
      if (auto r = std::from_chars(first, last, value); r.ec == std::errc() && r.ptr == last) {
        *number = Number{Number::Kind::Signed, value, 0, 0};
        return S_OK;
      }
    } else {
      uint64_t value;
      if (auto r = std::from_chars(first, last, value); r.ec == std::errc() && r.ptr == last) {
        *number = Number{Number::Kind::Unsigned, 0, value, 0};
        return S_OK;
      }
    }
  }
  double value = 0;
  const auto r = std::from_chars(first, last, value);
  if (r.ptr != last) return DISP_E_TYPEMISMATCH;
  if (r.ec == std::errc::result_out_of_range) {
    // Out of range either way: large magnitudes overflow, tiny ones are zero.
    const int64_t magnitude = exponent + static_cast<int64_t>(integerDigits) - static_cast<int64_t>(fractionZeros);
    // The sum approximates the decimal position of the first nonzero digit. "1e400" gives 400 + 1
    // - 0 = 401, an overflow; "0.001e-400" gives -400 + 0 - 2 = -402, a zero that keeps its sign.
    if (magnitude > 0) return DISP_E_OVERFLOW;
    value = negative ? -0.0 : 0.0;
  } else if (r.ec != std::errc()) {
    return DISP_E_TYPEMISMATCH;
  }
  *number = Number{Number::Kind::Real, 0, 0, value};
  return S_OK;
}

std::u16string FormatSigned(int64_t value) {
  // Room for the longest value, 20 characters with the sign. to_chars writes no NUL, so the length
  // comes from the returned pointer.
  char buffer[24];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
  return Widen(std::string_view(buffer, r.ptr - buffer));
}

std::u16string FormatUnsigned(uint64_t value) {
  char buffer[24];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
  return Widen(std::string_view(buffer, r.ptr - buffer));
}

namespace {

// A template so that a float is formatted at its own precision: 0.1f gives "0.1", where widening
// it to double first would give "0.10000000149011612".
template <typename Real>
std::u16string FormatReal(Real value) {
  if (value == 0) return u"0";  // also for negative zero
  char buffer[64];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::u16string text = Widen(std::string_view(buffer, r.ptr - buffer));
  for (auto& c : text) {
    if (c == u'e') c = u'E';
  }
  return text;
}

}  // namespace

std::u16string FormatDouble(double value) { return FormatReal(value); }
std::u16string FormatFloat(float value) { return FormatReal(value); }

// Splits the amount into whole units and ten-thousandths using integers only, so no rounding
// occurs: -12345 becomes 1 and 2345, then "-1.2345".
std::u16string FormatCurrency(int64_t value) {
  const bool negative = value < 0;
  // Work with the magnitude as unsigned so that the smallest value has one too.
  const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  std::u16string text = FormatUnsigned(magnitude / 10000);
  uint64_t fraction = magnitude % 10000;
  if (fraction != 0) {
    std::u16string digits = FormatUnsigned(fraction);
    // Restores the leading zeros the number lost: 10500 leaves fraction 500, padded to "0500" and
    // trimmed to "05", giving "1.05". The fraction is not zero here, so the trimming stops at a
    // digit.
    digits.insert(0, 4 - digits.size(), u'0');
    while (digits.back() == u'0') digits.pop_back();
    text += u'.';
    text += digits;
  }
  // The sign is added last because the whole part may be 0 and could not carry it: -5000 gives
  // "-0.5".
  if (negative) text.insert(0, 1, u'-');
  return text;
}

}  // namespace number_text
