// The one conversion point for UTF-16 text going into or out of the tag library.
//
// The library keeps UTF-16 code units as big-endian byte pairs, so on this little-endian
// machine every unit crosses its API byte-swapped: it reads "A" as 0x4100 and renders a
// unit 0x0041 as the bytes 00 41 after a little-endian byte-order mark. Every text get,
// put and search of the server goes through these functions, which swap the units, so
// text reads and writes as other software reads and writes it.
#pragma once
#include <qbplatform.h>
#include <id3/tag.h>

#include <string>
#include <vector>

// The whole UTF-16 text of a library field in host order, all items with their NUL
// separators, without trailing NULs (only Size()/2 units are read: the library's text is
// not terminated). Text written by programs that passed host-order units to the library
// begins with U+FFFE here (their U+FEFF, swapped): it is swapped back, so it reads as
// written, with its leading U+FEFF.
OleString ReadUnicodeField(const ID3_Field& field);

// Replaces the field's text by `text` as UTF-16: the field's own encoding is switched
// first (the library stores nothing otherwise). Answers whether the library stored it.
bool WriteUnicodeField(ID3_Field& field, const OleString& text);

// The 8-bit text of a library field, all items with their NUL separators, without
// trailing NULs.
std::string ReadAnsiField(const ID3_Field& field);

// Item `number` (counted from 1) of a text with NUL-separated items; empty when there is
// no such item.
template <class Text>
Text TextItem(const Text& text, long number) {
  if (number < 1) return Text();
  size_t start = 0;
  for (long item = 1;; ++item) {
    size_t end = text.find(typename Text::value_type(0), start);
    if (item == number) return text.substr(start, end == Text::npos ? Text::npos : end - start);
    if (end == Text::npos) return Text();
    start = end + 1;
  }
}

// The number of NUL-separated items of a text; 0 for an empty one.
template <class Text>
long CountTextItems(const Text& text) {
  if (text.empty()) return 0;
  long items = 1;
  for (auto unit : text)
    if (unit == 0) ++items;
  return items;
}

// Item `number` of UTF-16 text read with ReadUnicodeField. Software that writes several
// values gives each its own byte-order mark, and the library consumes only the first: a
// later item's mark is dropped here, and an item in the other byte order is swapped back.
OleString UnicodeTextItem(const OleString& text, long number);

// The units of host-order UTF-16 text as the library expects them, NUL-terminated.
std::vector<unicode_t> ToLibraryUnits(const OleString& text);
