// Finding a frame's field by the interface's field number, and the matchers that the
// searches by field value hand to the tag's search position.
#pragma once
#include <qbplatform.h>
#include <id3/tag.h>

#include <cstdint>
#include <string>

// The frame's field `fieldType`, or null when the frame has none. Numbers outside the
// library's field IDs (0 to 23) raise the range error the library's lookup raises, without
// reaching it.
ID3_Field* FieldOf(const ID3_Frame& frame, long fieldType);

// Whether the frame's text field `fieldType` holds exactly `text`: the whole text (every
// item, NUL-separated), compared as characters whatever the field's encoding, letter case
// counting. Frames without such a text field never match.
bool HoldsText(const ID3_Frame& frame, long fieldType, const OleString& text);

// Whether the frame's field `fieldType` holds the number `value`; a field that holds no
// number (text, data) counts as 0.
bool HoldsNumber(const ID3_Frame& frame, long fieldType, uint32_t value);

// Whether the frame's text field `fieldType` holds exactly the bytes `text` as
// ISO-8859-1: a field held as UTF-16 or UTF-8 never matches.
bool HoldsBytes(const ID3_Frame& frame, long fieldType, const std::string& text);

// Sets the frame's TEXTENC and the encoding of every encodable field to `encoding`. The
// library renders every encodable field in the encoding TEXTENC names and converts text
// held otherwise, keeping only 7 bits: all of them follow the one value.
void SetFrameEncoding(ID3_Frame& frame, ID3_TextEnc encoding);
