// The ID3 document a tag object works on: the library tag and what the server keeps beside
// it (the record of the linked file, the kinds of tag recorded for it, the lives of the
// frames handed out, the frame index, the search position, the frames a text put marked,
// the settings a save writes). Every change of the frames goes through it, so the index,
// the lives, the marks and the search position stay in step with the library tag.
#pragma once
#include <id3/tag.h>

#include <memory>
#include <optional>
#include <string>
#include <unordered_set>

#include "id3/file_frames.h"
#include "id3/frame_index.h"
#include "id3/frame_lives.h"
#include "id3/frame_search.h"
#include "id3/id3v1_record.h"
#include "id3/linked_file.h"
#include "id3/tag_state.h"

// Why a write of the linked file did not happen (what follows "The linked file could not be
// written: "), or nothing when it was written or there was nothing to write.
using WriteFailure = std::optional<std::string>;

class TagDocument {
 public:
  TagDocument();
  TagDocument(const TagDocument&) = delete;
  TagDocument& operator=(const TagDocument&) = delete;

  ID3_Tag& Tag() { return *m_tag; }

  // Reads the file at `path` (native) into the tag, adding its frames to those it holds.
  // A file that cannot be read leaves no record of a file, and the kinds of tag recorded
  // before.
  void Link(const std::string& path);
  // No file: a name that has no native path.
  void ForgetFile() { m_file.reset(); }
  // Deletes every frame (their objects become stale) and restores the default settings.
  void Clear();
  // The tag's state differs from the one last read from or written to the file.
  bool HasChanged() const;
  // The tag's state as a save would write it.
  TagStateDigest State() const;

  // Appends a frame to the library tag, which owns it from then on.
  ID3_Frame* Attach(std::unique_ptr<ID3_Frame> frame);
  // Unlinks a frame from the library tag and deletes it; its objects become stale.
  void Delete(ID3_Frame* frame);
  // Puts `replacement` in the place of `old` in the frame order and deletes `old`
  // (appends it when `old` is null). `putMark`: its text begins with the U+FEFF of the text
  // properties, which the file does not get.
  void Replace(ID3_Frame* old, std::unique_ptr<ID3_Frame> replacement, bool putMark);
  // The frame at `position` in the tag's order, or null.
  ID3_Frame* At(long position) { return m_frameIndex.At(*m_tag, position); }
  // The search position shared by the searches of the tag's members.
  ID3_Frame* Next(const FrameSearch::Match& matches) { return m_search.Next(*m_tag, matches); }
  ID3_Frame* NextWithId(long frameId) { return m_search.NextWithId(*m_tag, frameId); }
  // The life record of a frame handed out.
  FrameLifeRef LifeOf(const ID3_Frame* frame) { return m_frameLives.Of(frame); }

  // The frames as a save writes them (id3/file_frames.h).
  FileFrames Render();
  void SetPadding(bool padding);
  void SetUnsync(bool unsync);
  bool Padding() const { return m_padding; }
  bool Unsync() const { return m_unsync; }

  // The linked file as the server last read or wrote it; none before a Link that could
  // read its file, and none after a Link that could not.
  std::optional<LinkedFile>& File() { return m_file; }
  // The kinds of tag recorded for the linked file.
  const TagKinds& Kinds() const { return m_kinds; }

  // The writes of the linked file. `linked`: whether Link was given a name; without one
  // there is no file to write and nothing fails. Each reads the record of the file back
  // from the file as written, under the writer's lock.
  // The ID3v2 tag as the document holds it, unless the file holds that state already.
  WriteFailure SaveV2(bool linked);
  // Removes the ID3v2 tag from the file; the frames stay in memory.
  WriteFailure StripV2(bool linked);
  // Removes the tags at the end of the file (the ID3v1 record and a Lyrics3 tag).
  WriteFailure StripTail(bool linked);
  // Writes `record` at the end of the file at `path` (native), which must be the linked
  // file, in place of its ID3v1 record.
  WriteFailure WriteV1Record(const std::string& path, const Id3v1Record& record);

 private:
  // Why the linked file must not be written, or nothing.
  WriteFailure Unwritable() const;
  // Cuts the linked file at `path` to `keepLength` bytes and appends `bytes`.
  WriteFailure WriteFileTail(const std::string& path, uint64_t keepLength, const uint8_t* bytes, size_t length);
  // Records the kinds of tag of the file record as the file's (after a write).
  void RecordKinds() { m_kinds = m_file->kinds; }

  std::unique_ptr<ID3_Tag> m_tag;
  std::optional<LinkedFile> m_file;
  // A Link that cannot read its file keeps those recorded before.
  TagKinds m_kinds;
  FrameLives m_frameLives;
  FrameIndex m_frameIndex;
  FrameSearch m_search;
  // The frames a text property put made: their text begins with a U+FEFF that the session
  // reads but the file does not get (the encoding's byte-order mark stands for it).
  std::unordered_set<const ID3_Frame*> m_putMarks;
  // The settings of the ID3v2 tag that a save writes (the library keeps no readable copy).
  bool m_padding = true;
  bool m_unsync = false;
};
