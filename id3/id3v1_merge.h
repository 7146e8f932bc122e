// The frames Link makes from the ID3v1 record fill the gaps of the ID3v2 tag only. Link
// adds a frame of the record's where the tag holds no frame of its kind (the comment where
// it holds no "ID3v1 Comment"), so the gets answer from the record what the tag lacks; a
// save writes such a frame only where the tag holds no other frame of its kind (any comment
// counts), never as a second comment. The library's own merge would damage the ID3v2
// frames' text.
#pragma once
#include <id3/tag.h>

#include <functional>
#include <memory>

using FrameFilter = std::function<bool(const ID3_Frame&)>;

// Whether `tag` holds a frame of the kind of the ID3v1 record's frame `id`, besides the
// frames `passedOver` names: the artist counts as present with any performer or composer
// frame, the comment with any comment frame, the year with a recording time too.
bool HoldsFrameOfKind(ID3_Tag& tag, ID3_FrameID id, const FrameFilter& passedOver = {});

// Attaches a frame made from the ID3v1 record (the tag object's own attach).
using AttachFrameFn = std::function<void(std::unique_ptr<ID3_Frame>)>;

// Moves the frames of `v1` (the ID3v1 record as the library links it) that `tag` lacks
// into it through `attach`.
void AddId3v1Frames(ID3_Tag& tag, ID3_Tag& v1, const AttachFrameFn& attach);
