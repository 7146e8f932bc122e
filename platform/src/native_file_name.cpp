// File names on their way to the file system: a wide name becomes UTF-8; an 8-bit name is
// read in the calling thread's ANSI code page first. Every file name passes through here.
//
// Native names need not be UTF-8 (old collections hold Latin-1 names). Such a name has a wide
// form all the same: each byte that is not part of a valid UTF-8 sequence stands as the lone
// low surrogate U+DC00 + byte (U+DC80..U+DCFF), which no valid UTF-16 text holds, and turns
// back into that byte here. A wide name is accepted only when it is the one wide form of its
// native name, so the two forms map to each other one to one.
#include <qbplatform.h>

#include <string>
#include <vector>

#include "guarded_call.h"

namespace {

int Fail(DWORD error) {
  SetLastError(error);
  return 0;
}

constexpr char16_t kEscapeBase = 0xDC00;
bool IsHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }
bool IsEscapedByte(char32_t unit) { return unit >= kEscapeBase + 0x80 && unit <= kEscapeBase + 0xFF; }

void AppendUtf8(std::string& out, char32_t point) {
  if (point < 0x80) {
    out += static_cast<char>(point);
  } else if (point < 0x800) {
    out += static_cast<char>(0xC0 | (point >> 6));
    out += static_cast<char>(0x80 | (point & 0x3F));
  } else if (point < 0x10000) {
    out += static_cast<char>(0xE0 | (point >> 12));
    out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (point >> 18));
    out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (point & 0x3F));
  }
}

// The native bytes of a wide name; false for an unpaired surrogate that escapes no byte.
bool ToNative(LPCWSTR name, std::string& out) {
  for (size_t i = 0; name[i] != 0; ++i) {
    char32_t unit = name[i];
    if (IsHighSurrogate(unit) && IsLowSurrogate(name[i + 1])) {
      AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (name[i + 1] - 0xDC00));
      ++i;
    } else if (IsEscapedByte(unit)) {
      out += static_cast<char>(unit - kEscapeBase);
    } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
      return false;
    } else {
      AppendUtf8(out, unit);
    }
  }
  return true;
}

// The length of the valid UTF-8 sequence at `p` (shortest form, no surrogates, at most
// U+10FFFF) and its code point; 0 when the byte there begins none.
size_t Utf8Sequence(const unsigned char* p, char32_t& point) {
  const unsigned char lead = p[0];
  size_t length = 0;
  char32_t minimum = 0;
  if (lead < 0x80) {
    point = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, minimum = 0x80, point = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, minimum = 0x800, point = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, minimum = 0x10000, point = lead & 0x07;
  } else {
    return 0;
  }
  for (size_t k = 1; k < length; ++k) {
    if ((p[k] & 0xC0) != 0x80) return 0;  // a NUL ends the name here as well
    point = (point << 6) | (p[k] & 0x3F);
  }
  if (point < minimum || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return 0;
  return length;
}

std::u16string ToWide(const char* native) {
  std::u16string out;
  const auto* p = reinterpret_cast<const unsigned char*>(native);
  while (*p != 0) {
    char32_t point = 0;
    size_t length = Utf8Sequence(p, point);
    if (length == 0) {
      out += static_cast<char16_t>(kEscapeBase + *p);
      ++p;
      continue;
    }
    if (point >= 0x10000) {
      out += static_cast<char16_t>(0xD800 + ((point - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((point - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(point);
    }
    p += length;
  }
  return out;
}

// Copies a NUL-terminated result by the conventions of both functions: the length without
// the NUL, or with too small a buffer (or none) the size needed.
template <class Char>
int CopyOut(const std::basic_string<Char>& text, Char* buffer, int size) {
  const int needed = static_cast<int>(text.size()) + 1;
  if (size == 0) return needed;
  if (size < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return needed;
  }
  text.copy(buffer, text.size());
  buffer[text.size()] = 0;
  return needed - 1;
}

}  // namespace

// An empty name names no file and is refused like a null one.
WINBASEAPI int WINAPI PlatformNativeFileNameW(LPCWSTR lpFileName, LPSTR lpBuffer, int cbBuffer) {
  if (!lpFileName || lpFileName[0] == 0 || cbBuffer < 0 || (cbBuffer > 0 && !lpBuffer))
    return Fail(ERROR_INVALID_PARAMETER);
  return quenbrook::platform::GuardedCall(
      [&] {
        std::string native;
        // An unpaired surrogate that escapes no byte, or escaped bytes that read as UTF-8 (the
        // name has another wide form), must not be smuggled in.
        if (!ToNative(lpFileName, native) || ToWide(native.c_str()) != std::u16string(lpFileName))
          return Fail(ERROR_NO_UNICODE_TRANSLATION);
        return CopyOut(native, lpBuffer, cbBuffer);
      },
      [&] { return Fail(ERROR_NOT_ENOUGH_MEMORY); });
}

WINBASEAPI int WINAPI PlatformNativeFileNameA(LPCSTR lpFileName, LPSTR lpBuffer, int cbBuffer) {
  if (!lpFileName || lpFileName[0] == 0 || cbBuffer < 0 || (cbBuffer > 0 && !lpBuffer))
    return Fail(ERROR_INVALID_PARAMETER);
  const int wideNeeded = MultiByteToWideChar(CP_THREAD_ACP, MB_ERR_INVALID_CHARS, lpFileName, -1, nullptr, 0);
  if (wideNeeded == 0) return 0;
  return quenbrook::platform::GuardedCall(
      [&] {
        std::vector<WCHAR> wide(static_cast<size_t>(wideNeeded));
        if (MultiByteToWideChar(CP_THREAD_ACP, MB_ERR_INVALID_CHARS, lpFileName, -1, wide.data(), wideNeeded) == 0)
          return 0;
        return PlatformNativeFileNameW(wide.data(), lpBuffer, cbBuffer);
      },
      [&] { return Fail(ERROR_NOT_ENOUGH_MEMORY); });
}

WINBASEAPI int WINAPI PlatformWideFileName(LPCSTR lpNativeName, LPWSTR lpBuffer, int cchBuffer) {
  if (!lpNativeName || lpNativeName[0] == 0 || cchBuffer < 0 || (cchBuffer > 0 && !lpBuffer))
    return Fail(ERROR_INVALID_PARAMETER);
  return quenbrook::platform::GuardedCall([&] { return CopyOut(ToWide(lpNativeName), lpBuffer, cchBuffer); },
                                          [&] { return Fail(ERROR_NOT_ENOUGH_MEMORY); });
}
