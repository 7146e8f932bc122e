// Helpers for the tests of the tag's text properties, track and genre.
#pragma once
#include <atlcom.h>
#include <qbplatform.h>

#include <optional>
#include <string>

#include "Quenbrook_h.h"

// Runs the test body under a thread locale and restores the previous one.
class ThreadLocale {
 public:
  explicit ThreadLocale(LCID locale) : m_previous(GetThreadLocale()) { SetThreadLocale(locale); }
  ~ThreadLocale() { SetThreadLocale(m_previous); }
  ThreadLocale(const ThreadLocale&) = delete;
  ThreadLocale& operator=(const ThreadLocale&) = delete;

 private:
  LCID m_previous;
};
inline const LCID kEnglishUs = MAKELCID(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), SORT_DEFAULT);

std::u16string FromUtf8(const std::string& utf8);

// A text property of the tag; nullopt for a null BSTR. Expects S_OK.
enum class TextProperty { Artist, Album, Title, Comment, Year };
std::optional<std::u16string> Get(IVellumTag* tag, TextProperty property);
HRESULT Put(IVellumTag* tag, TextProperty property, const std::u16string& text);
const char* NameOf(TextProperty property);

LONG Track(IVellumTag* tag);
LONG Genre(IVellumTag* tag);

// What mutagen (Debian's python3-mutagen) reads from the file's ID3v2 tag: for every frame
// with `frameId`, its text list, as JSON with every non-ASCII character escaped (\uXXXX);
// "error: ..." when mutagen is missing or fails.
std::string MutagenTexts(const std::string& path, const std::string& frameId);
