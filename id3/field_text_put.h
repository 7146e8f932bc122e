// A put of one text item of a library field, as the field object's Text put makes it.
#pragma once
#include <qbplatform.h>
#include <id3/tag.h>

#include <optional>
#include <string>
#include <vector>

#include "id3/document_result.h"

// Item `number` (counted from 1) of `field`, a text field of `frame`, becomes `text`. Item
// 1, and any number below it, replaces the whole text, every item, by `text` alone (an
// empty text leaves no item); from 2 on the item is replaced and the others kept, and the
// number one past the last item adds one. An 8-bit field keeps 8-bit text where the
// calling thread's ANSI code page gives every item its ISO-8859-1 bytes; otherwise the
// frame's text fields and its text encoding are switched to UTF-16, so the text is stored
// exactly. Refused, changing nothing: an item number further on, a text a field that holds
// only ISO-8859-1 cannot hold, an empty first item before others (the library keeps none).
ChangeFailure PutTextItem(ID3_Frame& frame, ID3_Field& field, long number, const OleString& text);

// The items of a text field as characters, whatever its encoding (FieldCharacters,
// id3/field_characters.h), a later item's own byte-order mark dropped (UnicodeTextItem);
// nullopt when the field cannot be read.
std::optional<std::vector<OleString>> TextItemsOf(const ID3_Field& field);
// Stores `items` as the field's text, as UTF-16 (which the field then holds) or as the 8-bit
// bytes given; false when the library did not take an item.
bool WriteUnicodeItems(ID3_Field& field, const std::vector<OleString>& items);
bool WriteEightBitItems(ID3_Field& field, const std::vector<std::string>& items);
