// What the interfaces do not say about frames and fields: the four-character frame IDs of
// the numeric frame IDs (those the server writes in ID3v2.3 tags, and the ID3v2.4 frames
// the enumeration has constants for), and which fields hold numbers, text or binary data
// (the tag library fixes each field's kind by its field ID).
#pragma once
#include <optional>
#include <string>

#include "Quenbrook_h.h"

// "TIT2" for ID3_TITLE, "TDRC" for ID3_RECORDINGTIME; "" for a frame ID without one.
const char* FourCharacterId(eID3FrameTypes frameId);
// The frame ID of a four-character ID (exactly as written: "TPE2"), or nullopt.
std::optional<eID3FrameTypes> FrameIdNamed(const std::string& fourCharacters);
// Whether the frame ID is one of ID3v2.4's only, which the server may not make yet.
bool IsVersion24Only(eID3FrameTypes frameId);

enum class FieldKind { Number, Text, Binary };
// The kind of field `fieldId` of a frame with `frameId`.
FieldKind KindOfField(eID3FrameTypes frameId, LONG fieldId);
