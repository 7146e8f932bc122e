// Track and Genre: numbers kept as the text of the TRCK and TCON frames.
#include <limits>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "common/member_guard.h"
#include "common/text_conversion.h"
#include "tag/frame_text.h"
#include "tag/genre_names.h"
#include "tag/vellum_tag.h"

namespace {
constexpr char16_t kByteOrderMark = 0xFEFF;
// What Genre answers for a TCON text that names no genre it knows.
constexpr LONG kUnknownGenre = -1;

// The leading decimal digits of `text` from `at` as a number not above `limit`; moves
// `at` past them. nullopt without digits or above the limit.
template <class Text>
std::optional<unsigned long> Digits(const Text& text, size_t& at, unsigned long limit) {
  size_t start = at;
  unsigned long value = 0;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
    unsigned long digit = static_cast<unsigned long>(text[at] - '0');
    if (value > (limit - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
    ++at;
  }
  if (at == start) return std::nullopt;
  return value;
}

// "N" or "N/M" (the position in the set) gives N; text that does not start with a number
// gives 0, as does a number beyond LONG.
LONG TrackNumber(const std::u16string& text) {
  size_t at = 0;
  if (at < text.size() && text[at] == kByteOrderMark) ++at;
  std::optional<unsigned long> number = Digits(text, at, static_cast<unsigned long>(std::numeric_limits<LONG>::max()));
  return number ? static_cast<LONG>(*number) : 0;
}

// "(N)" with any text after it, or a bare number, gives N when it fits an ID3v1 genre byte
// (0..255); a name of the genre table, matched exactly, gives its number; anything else
// (a bigger number too) is unknown.
LONG GenreFromText(const std::string& text) {
  size_t at = 0;
  if (!text.empty() && text[0] == '(') {
    at = 1;
    std::optional<unsigned long> number = Digits(text, at, 255);
    if (number && at < text.size() && text[at] == ')') return static_cast<LONG>(*number);
  } else if (std::optional<unsigned long> number = Digits(text, at, 255); number && at == text.size()) {
    return static_cast<LONG>(*number);
  }
  return GenreNumber(text);
}
}  // namespace

STDMETHODIMP CVellumTag::get_Track(LONG* pVal) {
  if (pVal == nullptr) return E_POINTER;
  *pVal = 0;
  std::optional<std::u16string> text;
  HRESULT hr = GetFrameText(ID3FID_TRACKNUM, text);
  if (SUCCEEDED(hr) && text) *pVal = TrackNumber(*text);
  return hr;
}

// Written as plain ISO-8859-1 digits, without the U+FEFF of the text properties. A
// negative number has no text form and is refused.
STDMETHODIMP CVellumTag::put_Track(LONG newVal) {
  if (newVal < 0) return E_INVALIDARG;
  return GuardedMember(kTagReport, [&] {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%u", static_cast<unsigned>(newVal));
    return ReplaceFrame(ID3FID_TRACKNUM, NewLatin1TextFrame(ID3FID_TRACKNUM, digits));
  });
}

// No TCON frame, or one without text, is 255 (ID3v1's "no genre"); text that names no
// genre is -1.
STDMETHODIMP CVellumTag::get_Genre(LONG* pVal) {
  if (pVal == nullptr) return E_POINTER;
  *pVal = kNoGenre;
  std::optional<std::u16string> text;
  HRESULT hr = GetFrameText(ID3FID_CONTENTTYPE, text);
  if (FAILED(hr) || !text) return hr;
  return GuardedMember(kTagReport, [&] {
    // The mark goes first: in 8 bits it would be a '?' or three UTF-8 bytes.
    std::u16string_view wide(*text);
    if (!wide.empty() && wide.front() == kByteOrderMark) wide.remove_prefix(1);
    if (wide.empty()) return S_OK;
    std::optional<std::string> ansi = WideToAnsi(std::u16string(wide).c_str());
    *pVal = ansi ? GenreFromText(*ansi) : kUnknownGenre;
    return S_OK;
  });
}

// 0..255, the range of an ID3v1 genre byte (numbers past the table are kept as given);
// other values are refused and change nothing.
STDMETHODIMP CVellumTag::put_Genre(LONG newVal) {
  if (newVal < 0 || newVal > 255) return E_INVALIDARG;
  return GuardedMember(kTagReport, [&] {
    char digits[16];
    std::snprintf(digits, sizeof digits, "(%ld)", static_cast<long>(newVal));
    std::u16string text(digits, digits + std::char_traits<char>::length(digits));
    return SetFrameText(ID3FID_CONTENTTYPE, text.c_str());
  });
}
