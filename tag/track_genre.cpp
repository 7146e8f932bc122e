// Track and Genre: numbers kept as the text of the TRCK and TCON frames.
#include <qbplatform.h>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "id3/library_text.h"
#include "common/member_guard.h"
#include "common/text_conversion.h"
#include "tag/frame_text.h"
#include "id3/genre_names.h"
#include "tag/vellum_tag.h"

namespace {
constexpr OLECHAR kByteOrderMark = 0xFEFF;
// The genre numbers the put accepts: those of the name table.
constexpr unsigned long kLastGenre = 147;

// A decimal number at the start of the text (white space and a sign allowed), clamped to
// the LONG range; 0 when there are no digits, so "3/12" gives 3 and a text that begins
// with U+FEFF (a '?' or three bytes in 8 bits) gives 0.
LONG LeadingNumber(const std::string& text) {
  errno = 0;
  char* end = nullptr;
  long long value = std::strtoll(text.c_str(), &end, 10);
  if (end == text.c_str()) return 0;
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<LONG>(value);
}

// "(N)" with anything after it gives N, taken as a signed 32-bit value; otherwise the text
// is looked up as a genre name, byte for byte; anything else names no genre.
LONG GenreFromText(const std::string& text) {
  if (!text.empty() && text[0] == '(') {
    char* end = nullptr;
    unsigned long value = std::strtoul(text.c_str() + 1, &end, 10);
    if (end != text.c_str() + 1) return static_cast<LONG>(static_cast<uint32_t>(value));
  }
  int number = GenreNumber(text);
  return number < 0 ? kNoGenre : number;
}
}  // namespace

STDMETHODIMP CVellumTag::get_Track(LONG* pVal) {
  if (pVal == nullptr) return E_POINTER;
  *pVal = -1;
  std::optional<OleString> text;
  HRESULT hr = GetFrameText(ID3FID_TRACKNUM, text);
  if (FAILED(hr) || !text) return hr;
  return GuardedMember(kTagReport, [&] {
    std::optional<std::string> ansi = WideToAnsi(text->c_str());
    *pVal = ansi ? LeadingNumber(*ansi) : 0;
    return S_OK;
  });
}

// The number as unsigned decimal UTF-16 text, without the U+FEFF of the text properties:
// -1 is stored as 4294967295. The total of tracks the replaced frame held ("/12" of "5/12")
// and any text after it follow the new number. The new frame is made before the old one is
// removed.
STDMETHODIMP CVellumTag::put_Track(LONG newVal) {
  return GuardedMember(kTagReport, [&] {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%u", static_cast<unsigned>(newVal));
    std::optional<OleString> number = AnsiToWide(digits);
    if (!number) throw MemberFailure("a track number that cannot be converted");
    return ReplaceFrame(
        ID3FID_TRACKNUM,
        [&](const ID3_Frame* old) {
          OleString text = *number;
          std::optional<OleString> oldText = old ? FrameText(*old) : std::nullopt;
          if (size_t total = oldText ? oldText->find(OLECHAR{'/'}) : OleString::npos; total != OleString::npos)
            text += oldText->substr(total);
          return NewUnicodeTextFrame(ID3FID_TRACKNUM, text);
        },
        false);
  });
}

STDMETHODIMP CVellumTag::get_Genre(LONG* pVal) {
  if (pVal == nullptr) return E_POINTER;
  *pVal = kNoGenre;
  std::optional<OleString> text;
  HRESULT hr = GetFrameText(ID3FID_CONTENTTYPE, text);
  if (FAILED(hr) || !text) return hr;
  return GuardedMember(kTagReport, [&] {
    // The mark goes before the conversion: in 8 bits it would be a '?' or three UTF-8 bytes.
    OleString wide = *text;
    if (!wide.empty() && wide.front() == kByteOrderMark) wide.erase(wide.begin());
    std::optional<std::string> ansi = WideToAnsi(wide.c_str());
    if (ansi && !ansi->empty()) *pVal = GenreFromText(*ansi);
    return S_OK;
  });
}

// Numbers outside the name table (negative ones too) change nothing.
STDMETHODIMP CVellumTag::put_Genre(LONG newVal) {
  if (static_cast<uint32_t>(newVal) > kLastGenre) return S_OK;
  return GuardedMember(kTagReport, [&] {
    char digits[8];
    std::snprintf(digits, sizeof digits, "(%lu)", static_cast<unsigned long>(newVal));
    std::optional<OleString> text = AnsiToWide(digits);
    if (!text) throw MemberFailure("a genre that cannot be converted");
    return SetFrameText(ID3FID_CONTENTTYPE, text->c_str());
  });
}
