// Key and value names: the UTF-8 form they are stored in, their case-folded form that
// comparisons use, and the limits and syntax of key paths.
#pragma once
#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

namespace quenbrook::registry {

constexpr size_t kMaxKeyNameLength = 255;
constexpr size_t kMaxValueNameLength = 16383;

// A name as stored: its text, and the folded text that equal names share.
struct Name {
  std::string text;
  std::string folded;
};

// UTF-16 to UTF-8. An unpaired surrogate is kept as its three-byte form so that every
// name round-trips.
std::string toUtf8(std::u16string_view s);
std::u16string fromUtf8(std::string_view s);

// Simple case folding of one UTF-16 code unit (Latin, Greek, Cyrillic, Armenian,
// Georgian and fullwidth letters; other characters fold to themselves).
char16_t foldCase(char16_t c);

Name makeName(std::u16string_view s);

// Splits a key path into its components. A single trailing backslash is allowed; an empty
// component or one longer than the limit answers ERROR_INVALID_PARAMETER.
LONG splitKeyPath(LPCWSTR path, std::vector<Name>& components);

}  // namespace quenbrook::registry
