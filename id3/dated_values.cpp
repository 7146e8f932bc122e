// LastPlayed, TagCreated and PercentVolumeAdjust: numbers kept as text in TXXX frames.
//
// Each lives in the TXXX whose description is, byte for byte as ISO-8859-1, "LastPlayed",
// "TagCreated" or "PercentVolAdj" (a description held as UTF-16, or in other letter case,
// is another frame). The value is "%6.7f" text in the C locale. A get reads the text as
// a decimal number in the C locale (white space, a sign, digits with a full stop and an
// exponent) and answers the default (0; 100 for PercentVolumeAdjust) when there is no such
// frame, 0 when its text holds no number. A put creates the frame on the first put and
// replaces its text after that; a value that is not finite, or whose text would not fit
// the 40-byte buffer (magnitudes from about 1e31), is refused and changes nothing. Puts
// change the tag in memory only; the next save writes them.
#include <locale.h>

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "id3/field_characters.h"
#include "id3/tag_document.h"
#include "id3/value_search.h"

namespace {
constexpr char kLastPlayed[] = "LastPlayed";
constexpr char kTagCreated[] = "TagCreated";
constexpr char kPercentVolumeAdjust[] = "PercentVolAdj";
constexpr size_t kNumberTextCapacity = 40;

// Formatting follows the thread's LC_NUMERIC, which a host may have set: this thread uses
// the C locale while it lives.
class CNumericLocale {
 public:
  CNumericLocale() {
    static const locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
    if (cLocale != static_cast<locale_t>(nullptr)) m_previous = uselocale(cLocale);
  }
  ~CNumericLocale() {
    if (m_previous != static_cast<locale_t>(nullptr)) uselocale(m_previous);
  }
  CNumericLocale(const CNumericLocale&) = delete;
  CNumericLocale& operator=(const CNumericLocale&) = delete;

 private:
  locale_t m_previous = static_cast<locale_t>(nullptr);
};

std::optional<std::string> NumberText(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  char text[kNumberTextCapacity];
  CNumericLocale numeric;
  int length = std::snprintf(text, sizeof text, "%6.7f", value);
  if (length < 0 || static_cast<size_t>(length) >= sizeof text) return std::nullopt;
  return std::string(text, static_cast<size_t>(length));
}

bool IsCSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// A decimal number at the start of the text, in the C locale: leading white space, a sign,
// digits with an optional full stop and an optional exponent; 0 when there is none or it
// overflows.
double ParseNumber(const std::string& text) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  while (begin != end && IsCSpace(*begin)) ++begin;
  bool negative = false;
  if (begin != end && (*begin == '+' || *begin == '-')) negative = *begin++ == '-';
  if (begin == end || !((*begin >= '0' && *begin <= '9') || *begin == '.')) return 0;
  double value = 0;
  std::from_chars_result result = std::from_chars(begin, end, value, std::chars_format::general);
  if (result.ec != std::errc()) return 0;
  return negative ? -value : value;
}

// The text as 8-bit characters up to the first that is not ASCII (no number goes past it).
std::string AsciiPrefix(const OleString& text) {
  std::string ascii;
  for (OLECHAR c : text) {
    if (c == 0 || c > 0x7F) break;
    ascii.push_back(static_cast<char>(c));
  }
  return ascii;
}

bool IsUserTextWith(ID3_Frame& frame, const char* description) {
  return frame.GetID() == ID3FID_USERTEXT && HoldsBytes(frame, ID3FN_DESCRIPTION, description);
}
}  // namespace

double TagDocument::StoredNumber(const char* description, double fallback) {
  ID3_Frame* frame = Next([&](ID3_Frame& f) { return IsUserTextWith(f, description); });
  if (frame == nullptr) return fallback;
  if (ID3_Field* text = FieldOf(*frame, ID3FN_TEXT))
    if (std::optional<OleString> characters = FieldCharacters(*text)) return ParseNumber(AsciiPrefix(*characters));
  return 0;
}

ChangeFailure TagDocument::SetStoredNumber(const char* description, double value) {
  TakeStateAsRead();
  std::optional<std::string> text = NumberText(value);
  if (!text) return DocumentFailure::Refusal("a number that is not finite or too large for its text");
  ID3_Frame* frame = Next([&](ID3_Frame& f) { return IsUserTextWith(f, description); });
  std::unique_ptr<ID3_Frame> created;
  if (frame == nullptr) {
    created = std::make_unique<ID3_Frame>(ID3FID_USERTEXT);
    frame = created.get();
  }
  ID3_Field* descriptionField = FieldOf(*frame, ID3FN_DESCRIPTION);
  ID3_Field* textField = FieldOf(*frame, ID3FN_TEXT);
  if (descriptionField == nullptr || textField == nullptr)
    return DocumentFailure::Failure("a user text frame without one of its fields");
  // The description matched as ISO-8859-1, so the frame is 8-bit: its text follows.
  SetFrameEncoding(*frame, ID3TE_ISO8859_1);
  if (created) descriptionField->Set(description);
  if (textField->Set(text->c_str()) == 0) return DocumentFailure::Failure("the tag library did not store the text");
  if (created) Attach(std::move(created));
  return std::nullopt;
}

double TagDocument::LastPlayed() { return StoredNumber(kLastPlayed, 0); }
ChangeFailure TagDocument::SetLastPlayed(double value) { return SetStoredNumber(kLastPlayed, value); }
double TagDocument::TagCreated() { return StoredNumber(kTagCreated, 0); }
ChangeFailure TagDocument::SetTagCreated(double value) { return SetStoredNumber(kTagCreated, value); }
double TagDocument::PercentVolumeAdjust() { return StoredNumber(kPercentVolumeAdjust, 100); }
ChangeFailure TagDocument::SetPercentVolumeAdjust(double value) { return SetStoredNumber(kPercentVolumeAdjust, value); }
