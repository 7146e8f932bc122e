// The edits of frame keys (host/vellum/frame_keys.h) on a linked tag, through the
// interfaces, in memory only: the caller saves. Every text put is read back, so a value the
// server could not store as given fails instead of being saved changed.
#pragma once
#include <string>
#include <vector>

#include "Quenbrook_h.h"
#include "host/vellum/frame_keys.h"

struct FrameEdit {
  FrameKey key;
  std::vector<std::string> values;  // several for a key given more than once
  std::string mime;                 // Cover: the image's MIME type
};

// Item `item` of field `fieldId` as UTF-8, without a leading U+FEFF; empty without one.
std::string TextOf(IVellumFrame* frame, eID3FieldTypes fieldId, LONG item = 1);

// Empty when the edit was made, else why not.
std::string ApplyFrameEdit(IVellumTag* tag, const FrameEdit& edit);

// The values the edited frame holds now (none when there is no such frame), for --dry-run.
std::vector<std::string> CurrentFrameValues(IVellumTag* tag, const FrameKey& key);

// Removes every frame the deletions name; the number removed, or -1 with `error` set.
int ApplyDeletions(IVellumTag* tag, const std::vector<FrameDeletion>& deletions, std::string& error);

// Copies every frame of `from` into `to`: the frames of `to` with the same ID and the same
// description, owner, address, language or picture type are replaced, the others kept.
// The number of frames copied, or -1 with `error` saying why not (a frame the server does
// not know, a text it cannot store unchanged).
int CopyFrames(IVellumTag* from, IVellumTag* to, std::string& error);

// Puts `values` as the text items of field `fieldId`, in UTF-16 when any is not ASCII,
// and reads them back; empty when they read back as given, else why not.
std::string PutTexts(IVellumFrame* frame, eID3FieldTypes fieldId, const std::vector<std::string>& values);
