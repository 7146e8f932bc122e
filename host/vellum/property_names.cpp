/*
 * Turns keys, track numbers and genres given as text into the values the tag properties take, and
 * genre numbers back into text. Lookups walk their tables in order, ignoring case, and the first
 * match wins. Text that does not fit gives nullopt without a message, so the wording is left to
 * the caller.
 */
#include "host/vellum/property_names.h"

#include <strings.h>

#include <limits>

#include "id3/genre_names.h"

namespace {
std::string TrimmedRight(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return std::string(text);
}

std::optional<unsigned long> Decimal(const std::string& text, unsigned long limit) {
  if (text.empty()) return std::nullopt;
  unsigned long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    unsigned long digit = static_cast<unsigned long>(c - '0');
    // Tests before multiplying, so `value` cannot overflow. With limit 255, "255" passes as 25 <=
    // (255 - 5) / 10, and "256" fails as 25 > 24. The limit must be at least 9, or the subtraction
    // could wrap.
    if (value > (limit - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}
}  // namespace

const PropertyRow& RowOf(HostProperty property) {
  for (const PropertyRow& row : kHostProperties)
    if (row.property == property) return row;
  return kHostProperties[0];  // every property has its row
}

const char* PropertyName(HostProperty property) { return RowOf(property).name; }

std::optional<HostProperty> PropertyNamed(const std::string& key) {
  for (const PropertyRow& row : kHostProperties)
    if (strcasecmp(key.c_str(), row.name) == 0) return row.property;
  return std::nullopt;
}

std::optional<LONG> ParseTrack(const std::string& text) {
  std::optional<unsigned long> number = Decimal(text, static_cast<unsigned long>(std::numeric_limits<LONG>::max()));
  if (!number) return std::nullopt;
  return static_cast<LONG>(*number);
}

std::optional<LONG> ParseGenre(const std::string& text) {
  // A number beyond the table is not refused here but goes on to be compared as a name.
  if (std::optional<unsigned long> number = Decimal(text, kGenreNames.size() - 1)) return static_cast<LONG>(*number);
  std::string wanted = TrimmedRight(text);
  // Blank text would otherwise match a table entry whose trimmed name is empty.
  if (wanted.empty()) return std::nullopt;
  for (size_t i = 0; i < kGenreNames.size(); ++i)
    if (strcasecmp(wanted.c_str(), TrimmedRight(kGenreNames[i]).c_str()) == 0) return static_cast<LONG>(i);
  return std::nullopt;
}

std::string GenreNameText(LONG genre) { return genre < 0 ? std::string() : TrimmedRight(GenreName(genre)); }

std::string GenreText(LONG genre) {
  std::string text = std::to_string(genre);
  if (genre == kNoGenre) return text + " (none)";
  if (genre < 0) return text + " (unknown)";
  const std::string name = GenreNameText(genre);
  if (!name.empty()) text += " (" + name + ")";
  return text;
}
