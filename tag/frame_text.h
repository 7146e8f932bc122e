// Reading and making the text frames behind the tag's text properties.
#pragma once
#include <id3/tag.h>

#include <memory>
#include <optional>
#include <string>

// The first item of the frame's text field, as wide text: UTF-16 as the field holds it
// (a leading U+FEFF is kept), 8-bit text (ISO-8859-1 or UTF-8 frames alike) through the
// calling thread's ANSI code page. The field's own encoding decides, since it says how
// the library holds the text in memory. nullopt: the frame has no text field.
// Raises when the 8-bit text cannot be converted.
std::optional<std::u16string> FrameText(const ID3_Frame& frame);

// A new frame holding `text` as UTF-16 (frame encoding and text field both UTF-16). A
// comment frame gets the language "eng" and an empty description. Raises when the library
// does not take the text.
std::unique_ptr<ID3_Frame> NewUnicodeTextFrame(ID3_FrameID id, const std::u16string& text);

// A new frame holding `text` as ISO-8859-1. Raises when the library does not take it.
std::unique_ptr<ID3_Frame> NewLatin1TextFrame(ID3_FrameID id, const std::string& text);
