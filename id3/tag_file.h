// The tag as it sits in a file: the document (id3/tag_document.h, the frames and the rules
// of the properties) and the file it was linked to, with everything that reads or writes
// that file: Link, the saves of the ID3v2 tag (in place or growing, ID3v2.3 or ID3v2.4,
// alone or in a group), the strips, the ID3v1 write, the record of the linked file and
// whether Link was given a name. Where the tags sit in the file is the MP3 layout's
// (id3/mp3_layout.h): another container would be another such class over its own layout.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "id3/id3v1_record.h"
#include "id3/linked_file.h"
#include "id3/tag_document.h"
#include "io/file_writer.h"

// Why a write of the linked file did not happen (what follows "The linked file could not be
// written: "), or nothing when it was written or there was nothing to write.
using WriteFailure = std::optional<std::string>;

class TagFile {
 public:
  TagFile() = default;
  TagFile(const TagFile&) = delete;
  TagFile& operator=(const TagFile&) = delete;

  TagDocument& Document() { return m_document; }
  const TagDocument& Document() const { return m_document; }

  // Reads the file at `path` (native) into the document, adding its frames to those it
  // holds. A file that cannot be read leaves no record of a file, and the kinds of tag
  // recorded before.
  void Link(const std::string& path);
  // Link was given a name that has no native path: no file.
  void LinkNameWithoutPath() {
    m_document.TakeStateAsRead();  // the frames of the file linked before stay
    m_nameGiven = true;
    m_file.reset();
    m_linkFailure = "the name has no native path";
  }
  // Whether Link was given a name: the writes then write the file or say why they could
  // not; before, there is no file to write and nothing fails.
  bool NameGiven() const { return m_nameGiven; }

  // The linked file as the server last read or wrote it; none before a Link that could
  // read its file, and none after a Link that could not.
  const std::optional<LinkedFile>& File() const {
    m_document.TakeStateAsRead();
    return m_file;
  }
  // Why the last Link read no file ("a save of this file was interrupted; ..."); nullopt
  // after a Link that read its file, and before any.
  const std::optional<std::string>& LinkFailure() const { return m_linkFailure; }
  // The kinds of tag recorded for the linked file.
  const TagKinds& Kinds() const {
    m_document.TakeStateAsRead();  // the library's parse tells some of them
    return m_kinds;
  }

  // The document's state differs from the one last read from or written to the file, or a
  // version was set that differs from the file's tag.
  bool HasChanged() const;

  // ---- The ID3v2 version -----------------------------------------------------------------
  // The ID3v2 version of the tag: 2, 3 or 4 as read from the file, or as set by
  // SetTagVersion since the last Link; 0 when the file holds no ID3v2 tag and none was set.
  int TagVersion() const;
  // Makes the next save write ID3v2.`version` (3 or 4; anything else is refused), with the
  // document's frames converted to that version (TagDocument::ConvertToVersion). The save
  // writes even when no frame changed.
  ChangeFailure SetTagVersion(int version);

  // ---- The writes ------------------------------------------------------------------------
  // Each reads the record of the file back from the file as written, under the writer's lock.
  // The ID3v2 tag as the document holds it, unless the file holds that state already.
  WriteFailure SaveV2();
  // SaveV2 of each in one group (WriteTogether).
  static std::vector<WriteFailure> SaveV2Together(const std::vector<TagFile*>& files);
  // Removes the ID3v2 tag from the file; the frames stay in memory.
  WriteFailure StripV2();
  // Removes the tags at the end of the file (the ID3v1 record and a Lyrics3 tag).
  WriteFailure StripTail();
  // Writes `record` at the end of the file at `path` (native), which must be the linked
  // file, in place of its ID3v1 record.
  WriteFailure WriteV1Record(const std::string& path, const Id3v1Record& record);

  // A write of the linked file made ready by one of the Prepare members below, to be made
  // alone or with others (WriteTogether). It stays where it was made: the write it holds
  // points into it.
  class PreparedWrite {
   public:
    PreparedWrite() = default;
    PreparedWrite(const PreparedWrite&) = delete;
    PreparedWrite& operator=(const PreparedWrite&) = delete;
    // Why it cannot be made; nothing is written then.
    WriteFailure failure;

   private:
    friend class TagFile;
    // None when there is nothing to write.
    std::optional<RegionReplacement> replacement;
    std::vector<uint8_t> bytes;      // what the replacement writes, unless it composes them under the lock
    std::vector<uint8_t> tailBytes;  // the tail a replacement takes along
    bool readBack = false;
    // Why the bytes composed under the writer's lock were refused (WriteStatus::Refused).
    std::function<WriteFailure()> refusal;
    // What the file records once the writer answered (`written`: it succeeded).
    std::function<void(bool written)> settle;
  };
  // The writes above, made ready: SaveV2, StripV2, StripTail and WriteV1Record.
  void PrepareSaveV2(PreparedWrite& write);
  void PrepareStripV2(PreparedWrite& write);
  void PrepareStripTail(PreparedWrite& write);
  void PrepareV1Record(const std::string& path, const Id3v1Record& record, PreparedWrite& write);
  // SaveV2 and WriteV1Record as one write of the file: one journal covers the tag and the
  // record, rolled back together, and a group flushes them once. Only the record when the
  // file holds the document's state already. (The tag object asks for it only for a file
  // that has a record: CVellumTag::PrepareWrite.)
  void PrepareSaveWithV1Record(const std::string& path, const Id3v1Record& record, PreparedWrite& write);
  // Makes the writes in one group of the writer (ReplaceRegionsTogether,
  // io/file_writer.h: those in place share their flushes, and so do those through a new
  // file) and answers what each would answer alone, only once every one is durable.
  static std::vector<WriteFailure> WriteTogether(const std::vector<PreparedWrite*>& writes);

 private:
  // The digests of the state as read (of the tag and of each stored frame), which Link leaves
  // to the first need (TagDocument::TakeStateBeforeChange).
  void TakeStateAsRead();
  // Why the linked file must not be written, or nothing.
  WriteFailure Unwritable() const;
  // A save of the ID3v2 tag made ready: the new tag, and what is recorded of it once the
  // file holds it.
  struct V2Save {
    TagStateDigest digest;
    FileFrames rendered;  // the library's render, before the frames the file holds replace any
    SavedFrames saved;
    std::vector<uint8_t> tag;
    uint64_t oldExtent;
    bool version24;
    WriteFailure refused;  // why the tag composed under the writer's lock was not written
  };
  // The save SaveV2 would make (none when the file holds the state already, or there is no
  // file), or why it cannot be made.
  WriteFailure PrepareV2(std::optional<V2Save>& save);
  // The new tag of `save`, its unchanged frames read from `file`, the writer's open file
  // under its lock; or why it cannot be written.
  WriteFailure ComposeV2(V2Save& save, const OpenedFile& file);
  // What is recorded once the file holds `save`.
  void RecordV2Save(const V2Save& save);
  // `write` replaces the region of the linked file at `path` by `write.bytes` (or its
  // tail, from `regionStart`), reading the record back as written.
  void Replace(PreparedWrite& write, const std::string& path, uint64_t regionStart, uint64_t regionLength, bool tail,
               WriteMode mode);
  // Where the ID3v1 record of the linked file at `path` begins (its end when it has none),
  // read as every reader reads it; or nothing, with the reason in `failure`.
  std::optional<uint64_t> V1RecordStart(const std::string& path, WriteFailure& failure);
  // Whether `path` names the linked file; otherwise false, with the reason in `failure`.
  bool NamesLinkedFile(const std::string& path, WriteFailure& failure) const;
  // Cuts the linked file at `path` to `keepLength` bytes and appends `write.bytes`.
  void PrepareFileTail(const std::string& path, uint64_t keepLength, PreparedWrite& write);
  // One prepared write made alone.
  static WriteFailure WriteAlone(PreparedWrite& write) { return WriteTogether({&write}).front(); }
  // Records the kinds of tag of the file record as the file's (after a write).
  void RecordKinds() { m_kinds = m_file->kinds; }
  // A version was set that differs from the version of the file's tag: a save writes it
  // even when no frame changed.
  bool VersionChanges() const;

  TagDocument m_document;
  bool m_nameGiven = false;
  std::optional<LinkedFile> m_file;
  std::optional<std::string> m_linkFailure;
  // The version SetTagVersion set since the last Link.
  std::optional<int> m_versionSet;
  // A Link that cannot read its file keeps those recorded before.
  TagKinds m_kinds;
};
