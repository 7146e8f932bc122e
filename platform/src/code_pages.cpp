// MultiByteToWideChar and WideCharToMultiByte for Windows-1252 and UTF-8.
//
// Supported flags: MB_PRECOMPOSED and MB_ERR_INVALID_CHARS (1252), MB_ERR_INVALID_CHARS
// (UTF-8); WC_NO_BEST_FIT_CHARS (1252), WC_ERR_INVALID_CHARS (UTF-8). Other flags are
// refused with ERROR_INVALID_FLAGS rather than silently ignored. There is no best-fit
// mapping: a character Windows-1252 cannot represent always becomes the default character.
#include <qbplatform.h>

#include <climits>
#include <cstring>
#include <optional>

#include "cp1252.h"
#include "locale_code_page.h"

namespace {

using quenbrook::platform::Cp1252ToWide;
using quenbrook::platform::WideToCp1252;

// Each entry point resolves its code page to one of these values before converting. The value then
// decides which flags are allowed and which conversion loop runs.
enum class Encoding { Windows1252, Utf8 };
// The conversion loops report failure only through this value and leave the last error alone.
// Finish turns it into an error code and a return value.
enum class Outcome { Done, InvalidInput, NoRoom };

constexpr WCHAR kReplacementCharacter = 0xFFFD;

// CP_ACP and CP_THREAD_ACP are replaced by real code pages first, so the comparisons below serve
// direct and indirect requests alike. If the replacement is neither 1252 nor UTF-8, the result is
// empty and the callers fail with ERROR_INVALID_PARAMETER.
std::optional<Encoding> EncodingOf(UINT codePage) {
  if (codePage == CP_ACP) codePage = GetACP();
  if (codePage == CP_THREAD_ACP) codePage = quenbrook::platform::ThreadAnsiCodePage();
  if (codePage == 1252) return Encoding::Windows1252;
  if (codePage == CP_UTF8) return Encoding::Utf8;
  return std::nullopt;
}

// Counts what is written and writes it while the caller's buffer has room. Without a
// buffer it only counts (a size query).
template <class Unit>
class Output {
 public:
  // A capacity of 0 drops the pointer even when it is not null, and a missing buffer is what makes
  // Put count without writing.
  Output(Unit* buffer, int capacity) : buffer_(capacity > 0 ? buffer : nullptr), capacity_(capacity) {}
  bool Put(Unit unit) {
    if (buffer_) {
      // Units already written stay in the caller's buffer when room runs out.
      if (count_ >= capacity_) return false;
      buffer_[count_] = unit;
    } else if (count_ == INT_MAX) {
      return false;  // the size needed would not fit the result
    }
    ++count_;
    return true;
  }
  int Count() const { return count_; }

 private:
  Unit* buffer_;
  int capacity_;
  int count_ = 0;
};

// Writes one UTF-16 unit, or a surrogate pair from 0x10000 up. U+1F600 leaves 0xF600 after the
// subtraction; its top ten bits give 0xD83D and its low ten bits 0xDE00. With room for one unit
// only, the high half is written before the second Put fails.
bool PutCodePoint(Output<WCHAR>& out, char32_t codePoint) {
  if (codePoint < 0x10000) return out.Put(static_cast<WCHAR>(codePoint));
  codePoint -= 0x10000;
  return out.Put(static_cast<WCHAR>(0xD800 + (codePoint >> 10))) &&
         out.Put(static_cast<WCHAR>(0xDC00 + (codePoint & 0x3FF)));
}

// The first byte carries the length mark and the top bits, and each later byte carries six bits.
// U+20AC becomes 0xE2 0x82 0xAC. The && chain stops at the first byte that does not fit.
// Surrogates are not checked here, so EncodeUtf8 must replace them first.
bool PutUtf8(Output<CHAR>& out, char32_t codePoint) {
  auto put = [&out](unsigned value) { return out.Put(static_cast<CHAR>(static_cast<unsigned char>(value))); };
  if (codePoint < 0x80) return put(codePoint);
  if (codePoint < 0x800) return put(0xC0 | (codePoint >> 6)) && put(0x80 | (codePoint & 0x3F));
  if (codePoint < 0x10000)
    return put(0xE0 | (codePoint >> 12)) && put(0x80 | ((codePoint >> 6) & 0x3F)) && put(0x80 | (codePoint & 0x3F));
  return put(0xF0 | (codePoint >> 18)) && put(0x80 | ((codePoint >> 12) & 0x3F)) &&
         put(0x80 | ((codePoint >> 6) & 0x3F)) && put(0x80 | (codePoint & 0x3F));
}

// One byte gives exactly one unit, so running out of room is the only way to fail.
Outcome Decode1252(const unsigned char* text, size_t length, Output<WCHAR>& out) {
  for (size_t i = 0; i < length; ++i)
    if (!out.Put(Cp1252ToWide(text[i]))) return Outcome::NoRoom;
  return Outcome::Done;
}

// Well-formed UTF-8 only: no overlong forms, no surrogates, nothing above U+10FFFF. Each
// ill-formed stretch (a bad byte, or a sequence cut short) becomes one U+FFFD, or fails
// the whole conversion when `strict`.
Outcome DecodeUtf8(const unsigned char* text, size_t length, bool strict, Output<WCHAR>& out) {
  size_t i = 0;
  while (i < length) {
    const unsigned char lead = text[i];
    if (lead < 0x80) {
      if (!out.Put(lead)) return Outcome::NoRoom;
      ++i;
      continue;
    }
    // Stays 0 for bytes that cannot start a sequence: 0x80 to 0xC1 and 0xF5 to 0xFF. The check
    // after the loop treats that as ill-formed.
    int continuations = 0;
    char32_t codePoint = 0;
    unsigned char lowest = 0x80, highest = 0xBF;  // allowed range of the next byte
    if (lead >= 0xC2 && lead <= 0xDF) {
      continuations = 1;
      codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      continuations = 2;
      codePoint = lead & 0x0F;
      if (lead == 0xE0) lowest = 0xA0;   // overlong
      if (lead == 0xED) highest = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      continuations = 3;
      codePoint = lead & 0x07;
      if (lead == 0xF0) lowest = 0x90;   // overlong
      if (lead == 0xF4) highest = 0x8F;  // above U+10FFFF
    }
    size_t next = i + 1;
    int taken = 0;
    // Stops at the first byte outside the allowed range without consuming it, so that byte is read
    // again as a possible lead. 0xE2 0x82 0x41 gives one U+FFFD and then 'A'; 0xE0 0x80 0x80 gives
    // three U+FFFD, because 0x80 is below the 0xA0 required after 0xE0.
    while (continuations > 0 && taken < continuations && next < length && text[next] >= lowest &&
           text[next] <= highest) {
      codePoint = (codePoint << 6) | (text[next] & 0x3F);
      // Only the byte right after the lead has a narrowed range; later ones may be anything from
      // 0x80 to 0xBF.
      lowest = 0x80;
      highest = 0xBF;
      ++next;
      ++taken;
    }
    // At least the lead has been consumed, so the outer loop advances even on bad input.
    i = next;
    if (continuations == 0 || taken < continuations) {
      if (strict) return Outcome::InvalidInput;
      codePoint = kReplacementCharacter;
    }
    if (!PutCodePoint(out, codePoint)) return Outcome::NoRoom;
  }
  return Outcome::Done;
}

bool IsHighSurrogate(WCHAR unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(WCHAR unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// A lone surrogate becomes U+FFFD, or fails the conversion when `strict`.
Outcome EncodeUtf8(const WCHAR* text, size_t length, bool strict, Output<CHAR>& out) {
  for (size_t i = 0; i < length; ++i) {
    char32_t codePoint = text[i];
    // The bounds test comes before text[i + 1] is read, so a high surrogate at the very end counts
    // as lone.
    if (IsHighSurrogate(text[i]) && i + 1 < length && IsLowSurrogate(text[i + 1])) {
      // Reverses PutCodePoint: 0xD83D 0xDE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (IsHighSurrogate(text[i]) || IsLowSurrogate(text[i])) {
      if (strict) return Outcome::InvalidInput;
      codePoint = kReplacementCharacter;
    }
    if (!PutUtf8(out, codePoint)) return Outcome::NoRoom;
  }
  return Outcome::Done;
}

// A surrogate pair is one character, so it becomes one default character.
Outcome Encode1252(const WCHAR* text, size_t length, CHAR defaultChar, bool& usedDefault, Output<CHAR>& out) {
  for (size_t i = 0; i < length; ++i) {
    int byte = WideToCp1252(text[i]);
    if (byte < 0) {
      // Skips the low half, which would otherwise yield a second default character.
      if (IsHighSurrogate(text[i]) && i + 1 < length && IsLowSurrogate(text[i + 1])) ++i;
      usedDefault = true;
      byte = static_cast<unsigned char>(defaultChar);
    }
    if (!out.Put(static_cast<CHAR>(byte))) return Outcome::NoRoom;
  }
  return Outcome::Done;
}

// Treats both areas as half-open byte ranges, so buffers that merely touch do not overlap. The
// addresses are compared as integers because C++ leaves the order of pointers into unrelated
// objects unspecified.
bool Overlap(const void* a, size_t aBytes, const void* b, size_t bBytes) {
  const auto first = reinterpret_cast<uintptr_t>(a), second = reinterpret_cast<uintptr_t>(b);
  return first < second + bBytes && second < first + aBytes;
}

// A return of 0 always means failure: the entry points refuse empty input, and each conversion
// that succeeds yields at least one unit. Success leaves the last error unchanged.
int Finish(Outcome outcome, int count) {
  switch (outcome) {
    case Outcome::Done: return count;
    case Outcome::InvalidInput: SetLastError(ERROR_NO_UNICODE_TRANSLATION); return 0;
    case Outcome::NoRoom: SetLastError(ERROR_INSUFFICIENT_BUFFER); return 0;
  }
  return 0;
}

int Fail(DWORD error) {
  SetLastError(error);
  return 0;
}

}  // namespace

WINBASEAPI int WINAPI MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCCH lpMultiByteStr, int cbMultiByte,
                                          LPWSTR lpWideCharStr, int cchWideChar) {
  // -1 is the only negative length accepted and means NUL-terminated text. A null output pointer
  // is accepted only with capacity 0.
  if (!lpMultiByteStr || cbMultiByte == 0 || cbMultiByte < -1 || cchWideChar < 0 || (cchWideChar > 0 && !lpWideCharStr))
    return Fail(ERROR_INVALID_PARAMETER);
  // With -1 the terminator is converted and counted too, so "abc" gives 4. An explicit length
  // converts exactly that many bytes and adds no terminator.
  const size_t length = cbMultiByte == -1 ? std::strlen(lpMultiByteStr) + 1 : static_cast<size_t>(cbMultiByte);
  // A size query writes nothing, so it skips this test.
  if (cchWideChar > 0 && Overlap(lpMultiByteStr, length, lpWideCharStr, sizeof(WCHAR) * cchWideChar))
    return Fail(ERROR_INVALID_PARAMETER);
  const std::optional<Encoding> encoding = EncodingOf(CodePage);
  if (!encoding) return Fail(ERROR_INVALID_PARAMETER);
  const DWORD allowedFlags =
      *encoding == Encoding::Utf8 ? MB_ERR_INVALID_CHARS : (MB_PRECOMPOSED | MB_ERR_INVALID_CHARS);
  // The flags can be judged only once the encoding is known: MB_PRECOMPOSED is accepted for 1252
  // but refused for UTF-8.
  if (dwFlags & ~allowedFlags) return Fail(ERROR_INVALID_FLAGS);

  // Every Windows-1252 byte has a character, so MB_ERR_INVALID_CHARS never fails there.
  const auto* bytes = reinterpret_cast<const unsigned char*>(lpMultiByteStr);
  Output<WCHAR> out(lpWideCharStr, cchWideChar);
  const Outcome outcome = *encoding == Encoding::Utf8
                              ? DecodeUtf8(bytes, length, (dwFlags & MB_ERR_INVALID_CHARS) != 0, out)
                              : Decode1252(bytes, length, out);
  return Finish(outcome, out.Count());
}

WINBASEAPI int WINAPI WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWCH lpWideCharStr, int cchWideChar,
                                          LPSTR lpMultiByteStr, int cbMultiByte, LPCCH lpDefaultChar,
                                          LPBOOL lpUsedDefaultChar) {
  if (!lpWideCharStr || cchWideChar == 0 || cchWideChar < -1 || cbMultiByte < 0 || (cbMultiByte > 0 && !lpMultiByteStr))
    return Fail(ERROR_INVALID_PARAMETER);
  const size_t length =
      cchWideChar == -1 ? static_cast<size_t>(lstrlenW(lpWideCharStr)) + 1 : static_cast<size_t>(cchWideChar);
  // Overlap takes bytes, so the source length is doubled here, while the target capacity is
  // already in bytes.
  if (cbMultiByte > 0 && Overlap(lpWideCharStr, sizeof(WCHAR) * length, lpMultiByteStr, cbMultiByte))
    return Fail(ERROR_INVALID_PARAMETER);
  const std::optional<Encoding> encoding = EncodingOf(CodePage);
  if (!encoding) return Fail(ERROR_INVALID_PARAMETER);

  Output<CHAR> out(lpMultiByteStr, cbMultiByte);
  if (*encoding == Encoding::Utf8) {
    if (dwFlags & ~static_cast<DWORD>(WC_ERR_INVALID_CHARS)) return Fail(ERROR_INVALID_FLAGS);
    // UTF-8 represents every character, so a default character makes no sense there.
    if (lpDefaultChar || lpUsedDefaultChar) return Fail(ERROR_INVALID_PARAMETER);
    const Outcome outcome = EncodeUtf8(lpWideCharStr, length, (dwFlags & WC_ERR_INVALID_CHARS) != 0, out);
    return Finish(outcome, out.Count());
  }

  if (dwFlags & ~static_cast<DWORD>(WC_NO_BEST_FIT_CHARS)) return Fail(ERROR_INVALID_FLAGS);
  bool usedDefault = false;
  // Without a default character from the caller, '?' is used.
  const Outcome outcome = Encode1252(lpWideCharStr, length, lpDefaultChar ? *lpDefaultChar : '?', usedDefault, out);
  // The caller's flag is written only on success, size queries included; after a failure it keeps
  // its old value.
  if (outcome == Outcome::Done && lpUsedDefaultChar) *lpUsedDefaultChar = usedDefault ? TRUE : FALSE;
  return Finish(outcome, out.Count());
}
