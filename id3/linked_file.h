// The server's record of the file a tag is linked to, and linking itself: the server reads
// the file, repairs what the tag library cannot read, and hands the library a file image;
// the library never opens the file.
#pragma once
#include <id3/tag.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "io/content_fingerprint.h"
#include "io/file_handle.h"
#include "io/file_regions.h"
#include "io/file_identity.h"
#include "io/file_writer.h"
#include "id3/mp3_layout.h"
#include "id3/tag_state.h"
#include "id3/id3v1_merge.h"
#include "id3/stored_frames.h"

// The kinds of tag a file holds.
struct TagKinds {
  bool v1 = false, v2 = false, lyrics = false;
};

// The layout of the file's tags as last read or written. The frames of the ID3v2 tag's
// layout (`v2.frames`) are there only while the record of the stored frames is made from
// them (a Link, a save): a tag can hold hundreds of thousands, and the library holds them
// already.
struct LinkedFile : Mp3Layout {
  std::string path;  // native
  FileIdentity identity;
  TagKinds kinds;
  // Why the file's ID3v2 tag must not be rewritten (the library could not read all of
  // it); empty when it may be.
  std::string unsafeToRewrite;
  // The ID3v2 version a save writes: 4 for a tag read as ID3v2.4, which stays one (after a
  // strip too), else 3 (the tag library renders no ID3v2.2).
  uint8_t saveVersion = 3;
  // The frames of the ID3v2.3 or ID3v2.4 tag as the file holds them, in order, as last
  // read or written; none when they cannot be written back as they stand (an ID3v2.2 tag,
  // a tag-wide unsynchronised ID3v2.3 one).
  std::vector<StoredFrame> storedFrames;
  // The tag as last read from or written to the file: the tag has changed when its state
  // differs.
  TagStateDigest saved;
  // The file's tags as the server last read or wrote them, which a save checks the file
  // still holds.
  ContentFingerprint content;
};

// What a write of the linked file expects to find.
ExpectedFile Expected(const LinkedFile& file);

// What a Link read of the file for the tag library's parse, which may follow later: the file
// kept open and the regions that hold its tags' bytes.
struct HeldTags {
  std::optional<FileHandle> opened;
  std::optional<FileRegions> regions;
  // Read without the lock and checked after: the regions hold the tags, so the library's
  // parse may come later, reading no more than its probes beyond them through `opened`.
  bool lockFree = false;
  // The library would read an ID3v2 tag that follows the first one as well: its "ID3" is
  // hidden from the library.
  bool nextTagHidden = false;
  // The ID3v1 record as the library links it, when Link linked it already (for the frame
  // table, id3/frame_table.h); the parse then takes its frames from it.
  std::unique_ptr<ID3_Tag> id3v1;
};

// The ID3v1 record of `file`, whose bytes `regions` holds, as the tag library links it.
std::unique_ptr<ID3_Tag> LinkId3v1Record(FileRegions& regions, const LinkedFile& file);

// Reads the record of the file at `path` (its layout and fingerprint), the bytes of its tags
// into `held`, for ParseLinkedTags. Only regular files are read: anything else (a FIFO would
// block, a directory reads as a huge file) and a file that cannot be opened give nullopt,
// with the reason in `failure`: a file whose interrupted save this process may not roll back
// is one of them.
std::optional<LinkedFile> ReadLinkedFile(const std::string& path, HeldTags& held, std::string& failure);

// The tag library's parse of the tags `held` holds for `file`: adds their frames to those
// `tag` holds, and those of the ID3v1 record whose kind the ID3v2 tag lacks through
// `attach`, and completes the record (the kinds of tag, the frames stored, whether the tag
// may be rewritten). The record's saved state is the caller's to set, with the tag's settings.
void ParseLinkedTags(ID3_Tag& tag, LinkedFile& file, HeldTags& held, const AttachFrameFn& attach);

// Lets go of the frames of the record's layout (`LinkedFile::v2`) and their memory.
void ReleaseFrameLayout(LinkedFile& file) noexcept;

// Reads the record of the file again from `fd`, the file as the server wrote it (read
// while the writer still holds its lock); false when it cannot. Why the ID3v2 tag must not
// be rewritten stays: the frames the tag holds were read from that tag, whatever the write
// did to the file.
bool RefreshLinkedFile(LinkedFile& file, const OpenedFile& written);
