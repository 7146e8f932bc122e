// What the numbers of the fields mean, for the listing, JSON and the keys of set: each
// field ID's name, the text encodings and the picture types of the ID3v2 format.
#pragma once
#include <ole2.h>

#include <optional>
#include <string>

// "text encoding", "description", "language", ...; empty for an ID without a name.
const char* FieldName(LONG fieldId);

// "ISO-8859-1", "UTF-16", "UTF-16BE", "UTF-8"; empty for another number.
const char* EncodingName(LONG encoding);

// The picture types 0..20 by name: "front cover", "back cover", "artist", ...; empty for
// another number.
const char* PictureTypeName(LONG type);
// The name with '-' for its spaces, as keys and file names give it ("front-cover"); empty for
// a number without a name.
std::string PictureTypeKey(LONG type);
// A picture type by its name (ignoring case, '-' or '_' for spaces) or its number 0..255.
std::optional<LONG> PictureTypeNamed(const std::string& text);

// What a number of the field means where the format gives it a name (the encoding, the
// picture type), else empty.
std::string NumberMeaning(LONG fieldId, LONG value);
