// What the library's integer fields can hold. The library keeps any 32-bit number in
// memory but writes only the field's bytes, so a larger number would reach the file cut to
// its low bytes (a picture type of 300 as 44).
#pragma once
#include <id3/tag.h>

#include <cstdint>

// Why the field cannot hold `value` (a LONG's 32-bit pattern), as static text, or null when
// it can. By the field's size: a one-byte field 0 to 255, a two- or three-byte field up to
// its highest unsigned number, a four-byte counter every pattern (-1 is 4294967295); a
// text-encoding field only the encodings 0 to 3.
const char* IntegerFieldRefusal(const ID3_Field& field, int32_t value);
