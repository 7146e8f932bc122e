// The frames the server defines itself: ID3v2.4 frames the enumeration has a constant for
// (TDRC, TIPL, TSOP, RVA2, ...) but the tag library has no definition of, so it could only
// hold them as unknown frames with one binary field. Each is held as a library frame of a
// "surrogate" definition with the same field layout (a text frame's for TDRC, IPLS's for
// TIPL, the data-only MCDI's for RVA2) that carries its own definition: its ID, name and
// four-character ID come from the table, the library does the fields, the render and the
// digests, and the render's header gets the real ID (id3/file_frames.h).
#pragma once
#include <id3/tag.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

struct DefinedFrame {
  ID3_FrameID id;         // the enumeration's constant
  const char* textId;     // as ID3v2.4 names it
  const char* name;       // the enumeration's documented name
  ID3_FrameID surrogate;  // the library frame with the same field layout
};

// The server's definition of `id`, or null.
const DefinedFrame* DefinitionOf(long id) noexcept;
const DefinedFrame* DefinitionOf(std::string_view textId) noexcept;
// The server's definition the library frame carries, or null (a frame of the library's own).
const DefinedFrame* DefinitionOf(const ID3_Frame& frame) noexcept;

// Whether a frame of `id` can be made: the library defines it or the server does.
bool DefinesFrame(long id) noexcept;
// A new frame of `id` (DefinesFrame(id) must hold). Frames made here can take any ID the
// server defines later (SetFrameId).
std::unique_ptr<ID3_Frame> NewFrame(long id);

// The frame's ID as the enumeration names it, its documented name (null for an unknown
// frame) and its four-character ID as the file names it (empty when it has none).
long FrameIdOf(const ID3_Frame& frame) noexcept;
const char* FrameNameOf(const ID3_Frame& frame) noexcept;
std::string TextIdOfFrame(const ID3_Frame& frame);

// What an ID put did: refused (no definition, or a frame the library read can take no ID
// the server defines), kept the fields, or rebuilt them (the ID changed).
enum class IdChange { Refused, Kept, Rebuilt };
IdChange SetFrameId(ID3_Frame& frame, long id);

// Clears the frame as the library does (no ID, no fields); it keeps no definition.
void ClearFrame(ID3_Frame& frame);

// Replaces each unknown frame of `tag` from the `first`-th on whose four-character ID the
// server defines by a frame of that definition holding its content; a frame whose content
// does not parse as the definition's fields stays unknown.
void DefineUnknownFrames(ID3_Tag& tag, size_t first);
