// Reading and making the text frames behind the tag's text properties.
#pragma once
#include <qbplatform.h>
#include <id3/tag.h>

#include <memory>
#include <optional>

#include "id3/document_result.h"

// The first item of the frame's text field, as wide text: UTF-16 as the field holds it
// (a leading U+FEFF is kept), 8-bit text (ISO-8859-1, UTF-8 and the library's further
// 8-bit encoding alike) through the calling thread's ANSI code page. The field's own
// encoding decides, since it says how the library holds the text in memory. nullopt: the
// frame has no text field, an unknown encoding, 8-bit text the code page cannot convert,
// or it is a comment frame with empty 8-bit text (which counts as no comment). A recording
// time (TDRC) answers its year (id3/recording_time.h).
std::optional<OleString> FrameText(const ID3_Frame& frame);

// A new frame holding `text` as UTF-16 (frame encoding and text field both UTF-16); its
// other fields keep the library's initial values, a comment's description made UTF-16 so
// that the library has nothing to convert. A comment takes the language of the frame it
// replaces (`replaced`, null when none) when that is a three-character code, else "eng".
// Fails when the library does not take the text.
DocumentResult<std::unique_ptr<ID3_Frame>> NewUnicodeTextFrame(ID3_FrameID id, const OleString& text,
                                                               const ID3_Frame* replaced = nullptr);

// Whether a tag may hold only one frame of the ID: the text information frames (T***, the
// user-defined TXXX apart), in ID3v2.2, v2.3 and v2.4 alike. Comments and the frames told
// apart by a description, language or owner (TXXX, WXXX, COMM, USLT, APIC, POPM, PRIV, ...)
// may be many.
bool AllowedOncePerTag(ID3_FrameID id);

// Whether a comment frame's description is empty: a plain comment, not data for players
// such as iTunes' "iTunNORM".
bool HasEmptyDescription(const ID3_Frame& frame);
