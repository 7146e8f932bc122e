// The text of a library text field as characters, whatever encoding the field holds, and
// the 8-bit form that fields without an encoding store.
#pragma once
#include <qbplatform.h>
#include <id3/tag.h>

#include <optional>
#include <string>

// The field's whole text (all items, NUL-separated, without trailing NULs) as UTF-16:
// ISO-8859-1 bytes as the Latin-1 characters they stand for, UTF-16 in either byte order
// through ReadUnicodeField, UTF-8 decoded. Linking hands file text over as UTF-16, so
// UTF-8 only meets fields switched to it in memory; the library gives such text out only
// through the field's render, which drops the last byte of an odd-length text: nullopt.
std::optional<OleString> FieldCharacters(const ID3_Field& field);

// The ISO-8859-1 bytes of `text`, or nullopt when it holds a character above U+00FF or a
// U+0000 (which would cut the library's 8-bit text short).
std::optional<std::string> Latin1Bytes(const OleString& text);
