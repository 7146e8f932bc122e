// Locales: the system and user default (English, United States), the per-thread locale,
// and the locale information the platform knows about.
#include <qbplatform.h>

#include <cstring>

#include "locale_code_page.h"

namespace {

constexpr LCID kDefaultLocale = MAKELCID(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), SORT_DEFAULT);
constexpr UINT kWindows1252 = 1252;

thread_local LCID t_threadLocale = kDefaultLocale;

// Turns the default-locale aliases into the locale they stand for. Returns 0 for an LCID
// that is not a locale: reserved bits set, no language, or the neutral locale itself.
// LOCALE_PLATFORM_UTF8 is a locale of its own and is kept as it is.
LCID ResolveLocale(LCID locale) {
  switch (locale) {
    case LOCALE_SYSTEM_DEFAULT:
    case LOCALE_USER_DEFAULT:
    case LOCALE_CUSTOM_DEFAULT: return kDefaultLocale;
    case LOCALE_PLATFORM_UTF8: return locale;
    default: break;
  }
  if ((locale >> 20) != 0) return 0;  // only the language (16 bits) and sort (4 bits) are defined
  if (PRIMARYLANGID(LANGIDFROMLCID(locale)) == LANG_NEUTRAL) return 0;
  return locale;
}

UINT AnsiCodePageOf(LCID resolvedLocale) { return resolvedLocale == LOCALE_PLATFORM_UTF8 ? CP_UTF8 : kWindows1252; }

// Writes `text` (with its NUL) for GetLocaleInfoW, following its buffer conventions.
int ReturnLocaleText(const char* text, LPWSTR buffer, int cchData) {
  const int needed = static_cast<int>(std::strlen(text)) + 1;
  if (cchData == 0) return needed;
  if (cchData < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  for (int i = 0; i < needed; ++i) buffer[i] = static_cast<WCHAR>(text[i]);
  return needed;
}

// With LOCALE_RETURN_NUMBER the value is a DWORD stored in the buffer (two WCHARs).
int ReturnLocaleNumber(DWORD value, LPWSTR buffer, int cchData) {
  constexpr int needed = sizeof(DWORD) / sizeof(WCHAR);
  if (cchData == 0) return needed;
  if (cchData < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(buffer, &value, sizeof value);
  return needed;
}

}  // namespace

namespace quenbrook::platform {
UINT ThreadAnsiCodePage() { return AnsiCodePageOf(t_threadLocale); }
}  // namespace quenbrook::platform

WINBASEAPI LCID WINAPI GetSystemDefaultLCID(void) { return kDefaultLocale; }
WINBASEAPI LCID WINAPI GetUserDefaultLCID(void) { return kDefaultLocale; }
WINBASEAPI UINT WINAPI GetACP(void) { return kWindows1252; }

WINBASEAPI LCID WINAPI GetThreadLocale(void) { return t_threadLocale; }

// The default aliases are stored as the locale they name, so GetThreadLocale always
// answers a concrete locale. 0 and other non-locales are refused with
// ERROR_INVALID_PARAMETER, and the thread keeps its locale.
WINBASEAPI BOOL WINAPI SetThreadLocale(LCID Locale) {
  const LCID resolved = ResolveLocale(Locale);
  if (resolved == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  t_threadLocale = resolved;
  return TRUE;
}

WINBASEAPI BOOL WINAPI IsValidCodePage(UINT CodePage) { return CodePage == kWindows1252 || CodePage == CP_UTF8; }

WINBASEAPI int WINAPI GetLocaleInfoW(LCID Locale, DWORD LCType, LPWSTR lpLCData, int cchData) {
  const LCID resolved = ResolveLocale(Locale);
  if (resolved == 0 || cchData < 0 || (cchData > 0 && !lpLCData)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // LOCALE_NOUSEROVERRIDE and LOCALE_USE_CP_ACP change nothing here: there are no user
  // overrides, and the answers are plain ASCII.
  constexpr DWORD kIgnoredModifiers = 0x80000000u | 0x40000000u;
  const bool asNumber = (LCType & LOCALE_RETURN_NUMBER) != 0;
  switch (LCType & ~(LOCALE_RETURN_NUMBER | kIgnoredModifiers)) {
    case LOCALE_IDEFAULTANSICODEPAGE: {
      const UINT codePage = AnsiCodePageOf(resolved);
      if (asNumber) return ReturnLocaleNumber(codePage, lpLCData, cchData);
      return ReturnLocaleText(codePage == CP_UTF8 ? "65001" : "1252", lpLCData, cchData);
    }
    default: SetLastError(ERROR_INVALID_FLAGS); return 0;
  }
}
