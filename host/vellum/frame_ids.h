// What the interfaces do not say about frames and fields: the four-character ID3v2.3 frame
// IDs the server writes for each numeric frame ID, and which fields hold numbers, text or
// binary data (the tag library fixes each field's kind by its field ID).
#pragma once
#include "Quenbrook_h.h"

// "TIT2" for ID3_TITLE; "" for a frame ID that has no ID3v2.3 frame.
const char* FourCharacterId(eID3FrameTypes frameId);

enum class FieldKind { Number, Text, Binary };
// The kind of field `fieldId` of a frame with `frameId`.
FieldKind KindOfField(eID3FrameTypes frameId, LONG fieldId);
