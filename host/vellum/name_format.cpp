/*
 * Parses a format into literal and placeholder pieces, then uses the same pieces both ways.
 * FormatName joins literals and padded tag values into a name; ParseName turns the pieces into a
 * regular expression and reads values out of a name. The pieces carry the key that set
 * understands, so ParseName can hand back KEY=VALUE text without knowing the tag. Widths matter
 * only when a name is made, not when one is read.
 */
#include "host/vellum/name_format.h"

#include <qbplatform.h>
#include <atlbase.h>

#include <regex>

#include "host/vellum/field_values.h"
#include "host/vellum/frame_edits.h"
#include "host/vellum/frame_keys.h"
#include "host/vellum/host_text.h"
#include "host/vellum/property_names.h"
#include "host/vellum/tag_reading.h"
#include "id3/genre_names.h"

namespace {
struct Placeholder {
  const char* name;
  const char* key;
  bool number;  // matched as digits by from-name
};
constexpr Placeholder kPlaceholders[] = {
    {"title", "Title", false}, {"artist", "Artist", false},
    {"album", "Album", false}, {"albumartist", "AlbumArtist", false},
    {"track", "Track", true},  {"disc", "Disc", true},
    {"year", "Year", true},    {"genre", "Genre", false},
};

const Placeholder* Find(const std::string& name) {
  for (const Placeholder& placeholder : kPlaceholders)
    if (name == placeholder.name) return &placeholder;
  return nullptr;
}

// A key that does not parse and a frame without values both come back as empty, which FormatName
// reports as a missing value.
std::string FirstValue(IVellumTag* tag, const std::string& key) {
  std::string error;
  std::optional<FrameKey> frame = ParseFrameKey(key, error);
  if (!frame) return {};
  std::vector<std::string> values = CurrentFrameValues(tag, *frame);
  return values.empty() ? std::string() : values.front();
}

// The width is a minimum and counts bytes: with {track:02} "7" becomes "07", while "123" stays
// whole.
std::string Padded(const std::string& value, const NamePiece& piece) {
  if (value.size() >= piece.width) return value;
  return std::string(piece.width - value.size(), piece.zeroFilled ? '0' : ' ') + value;
}

// Puts a backslash before each special character, so "(live)" becomes "\(live\)" and matches
// itself without adding a capture group.
std::string RegexEscaped(const std::string& text) {
  static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
  return std::regex_replace(text, special, R"(\$&)");
}
}  // namespace

// "{track:02} - {title}" gives three pieces: Track with width 2 and zero fill, the literal " - ",
// and Title. A '}' outside a placeholder is ordinary text.
std::optional<std::vector<NamePiece>> ParseNameFormat(const std::string& format, std::string& error) {
  std::vector<NamePiece> pieces;
  size_t at = 0;
  while (at < format.size()) {
    const size_t open = format.find('{', at);
    if (open != at) {
      NamePiece literal;
      literal.literal = format.substr(at, open == std::string::npos ? std::string::npos : open - at);
      pieces.push_back(std::move(literal));
      if (open == std::string::npos) break;
    }
    const size_t close = format.find('}', open);
    if (close == std::string::npos) {
      error = "the format has a '{' without its '}'";
      return std::nullopt;
    }
    NamePiece piece;
    std::string inside = format.substr(open + 1, close - open - 1);
    const bool userText = inside.rfind("TXXX:", 0) == 0;
    // The search starts after the "TXXX:" prefix, so in "TXXX:MOOD:10" the colon before 10 begins
    // the width. A description therefore cannot hold a colon itself.
    const size_t colon = inside.find(':', userText ? 5 : 0);
    if (colon != std::string::npos) {
      const std::string width = inside.substr(colon + 1);
      // Allowing only one or two digits also means std::stoul cannot throw below.
      if (width.empty() || width.size() > 2 || width.find_first_not_of("0123456789") != std::string::npos) {
        error = "'{" + inside + "}': a width is one or two digits ({track:02})";
        return std::nullopt;
      }
      piece.zeroFilled = width[0] == '0';
      piece.width = std::stoul(width);
      inside.resize(colon);
    }
    piece.placeholder = inside;
    if (userText) {
      piece.key = inside;
    } else if (const Placeholder* known = Find(inside)) {
      piece.key = known->key;
    } else {
      error = "unknown placeholder '{" + inside +
              "}' ({title}, {artist}, {album}, {albumartist}, {track}, {disc}, "
              "{year}, {genre}, {TXXX:DESC})";
      return std::nullopt;
    }
    pieces.push_back(std::move(piece));
    at = close + 1;
  }
  return pieces;
}

std::string PlaceholderValue(IVellumTag* tag, const NamePiece& piece) {
  // A text property or the genre through its property; the rest (a number with its total)
  // as its frame holds it.
  const std::optional<HostProperty> property = PropertyNamed(piece.key);
  // A key without a property row, such as Disc or TXXX:MOOD, counts as Number and is read from its
  // frame like Track. It also means *property is used only when there is one.
  const PropertyKind kind = property ? RowOf(*property).kind : PropertyKind::Number;
  if (kind != PropertyKind::Number) {
    const PropertyReading reading = ReadProperty(tag, *property);
    if (FAILED(reading.status)) return {};
    if (kind == PropertyKind::Text) return PropertyValueText(reading);
    // A genre that is unset, negative or nameless yields empty text, so FormatName refuses the
    // file instead of writing a bare number.
    return reading.number < 0 || reading.number == kNoGenre ? std::string() : GenreNameText(reading.number);
  }
  std::string value = FirstValue(tag, piece.key);
  // A track or disc alone, without its total.
  if (piece.placeholder == "track" || piece.placeholder == "disc") value = value.substr(0, value.find('/'));
  return value;
}

std::optional<std::string> FormatName(IVellumTag* tag, const std::vector<NamePiece>& pieces, std::string& error) {
  std::string name;
  for (const NamePiece& piece : pieces) {
    if (piece.placeholder.empty()) {
      name += piece.literal;
      continue;
    }
    std::string value = PlaceholderValue(tag, piece);
    // This has to come before the padding, which would turn a missing value into zeros or spaces.
    if (value.empty()) {
      error = "the tag has no value for {" + piece.placeholder + "}";
      return std::nullopt;
    }
    // A '/' in a value would point into another folder, and a NUL would cut the path short at
    // c_str(): "AC/DC" becomes "AC_DC". Literals are added unchanged.
    for (char& c : value)
      if (c == '/' || c == '\0') c = '_';
    name += Padded(value, piece);
  }
  return name;
}

// With "{track:02} - {title}", the name "03 - Intro" gives "Track=3" and "Title=Intro".
std::optional<std::vector<std::string>> ParseName(const std::string& name, const std::vector<NamePiece>& pieces) {
  std::string pattern;
  for (const NamePiece& piece : pieces) {
    if (piece.placeholder.empty()) {
      pattern += RegexEscaped(piece.literal);
      continue;
    }
    const Placeholder* known = Find(piece.placeholder);
    // Spaces before a number may be padding and stay outside the group. Nine digits at most keep
    // std::stoul in range. Text is matched as short as possible, so "{artist} - {title}" splits "A
    // - B - C" into "A" and "B - C".
    pattern += known && known->number ? " *([0-9]{1,9})" : "(.+?)";
  }
  std::smatch match;
  if (!std::regex_match(name, match, std::regex(pattern))) return std::nullopt;
  std::vector<std::string> keys;
  // Group 0 is the whole match. Each placeholder adds exactly one group and a literal none, so the
  // counter stays in step with the pieces.
  size_t group = 1;
  for (const NamePiece& piece : pieces) {
    if (piece.placeholder.empty()) continue;
    std::string value = match[group++].str();
    // Leading zeros of a number are the width's, not the value's.
    if (const Placeholder* known = Find(piece.placeholder); known && known->number && piece.placeholder != "year")
      value = std::to_string(std::stoul(value));
    keys.push_back(piece.key + "=" + value);
  }
  return keys;
}
