// The formats of rename and from-name: text with placeholders {title}, {artist}, {album},
// {albumartist}, {track}, {disc}, {year}, {genre} and {TXXX:DESC}, each with an optional
// width ({track:02}: at least two digits, zero-filled; {title:10}: space-filled).
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "Quenbrook_h.h"

struct NamePiece {
  std::string literal;      // text as it is, when `placeholder` is empty
  std::string placeholder;  // "title", "TXXX:MOOD"
  std::string key;          // the key of set it stands for ("Title", "TXXX:MOOD")
  size_t width = 0;
  bool zeroFilled = false;
};

// The pieces of `format`, or nullopt with `error` saying what is wrong (an unknown
// placeholder, a '{' without its '}').
std::optional<std::vector<NamePiece>> ParseNameFormat(const std::string& format, std::string& error);

// The value a placeholder stands for in the linked tag: the number of a track or disc
// alone, a genre by name; empty when the tag has none.
std::string PlaceholderValue(IVellumTag* tag, const NamePiece& piece);

// The name the pieces make of the tag's values ('/' and NUL in values as '_'), or nullopt
// with `error` naming the placeholder that has no value.
std::optional<std::string> FormatName(IVellumTag* tag, const std::vector<NamePiece>& pieces, std::string& error);

// The values a name holds by the pieces, as set's KEY=VALUE arguments, or nullopt when the
// name does not have the format's form.
std::optional<std::vector<std::string>> ParseName(const std::string& name, const std::vector<NamePiece>& pieces);
