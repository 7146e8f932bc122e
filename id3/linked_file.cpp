#include "id3/linked_file.h"

#include <map>
#include <utility>

#include "io/file_handle.h"
#include "io/consistent_read.h"
#include "io/file_identity.h"
#include "id3/defined_frames.h"
#include "id3/file_frames.h"
#include "id3/frame_walk.h"
#include "id3/id3v2_layout.h"
#include "id3/library_frame_extent.h"
#include "id3/library_io.h"
#include "id3/tag_repair.h"

namespace {
using tagreader::Anomaly;

// Why the library would lose data when it renders this tag again, or empty.
std::string UnsafeToRewrite(const tagreader::TagReport& report, const RepairedTag& repaired) {
  if (!report.present) return {};
  struct Reason {
    Anomaly anomaly;
    const char* text;
  } reasons[] = {
      {Anomaly::UnknownVersion, "an ID3v2 tag of an unknown version"},
      {Anomaly::TagRunsPastEndOfFile, "an ID3v2 tag whose size runs past the end of the file"},
      {Anomaly::FrameRunsPastTag, "a frame whose size runs past its ID3v2 tag"},
      {Anomaly::BadFrameId, "a frame the tag reader could not read"},
      {Anomaly::CompressedTag, "a compressed ID3v2.2 tag"},
      {Anomaly::BadExtendedHeader, "a damaged extended header"},
      {Anomaly::EncryptedFrame, "an encrypted frame"},
      {Anomaly::MissingFooter, "an ID3v2.4 tag without the footer its header announces"},
  };
  for (const Reason& reason : reasons)
    if (report.has(reason.anomaly)) return reason.text;
  // An ID3v2.4 frame size that is not synchsafe: where the frame ends is a guess.
  if (report.major == 4)
    for (const tagreader::AnomalyRecord& anomaly : report.anomalies)
      if (anomaly.kind == Anomaly::BadSynchsafeInteger && anomaly.frame != tagreader::kTagLevel)
        return "an ID3v2.4 frame whose size is not synchsafe";
  if (!repaired.unnamedFrame.empty())
    return "an ID3v2.2 frame (" + repaired.unnamedFrame + ") that has no ID3v2.3 name";
  if (repaired.framesLeftOut > 0) return "a frame that could not be read (compressed, or short of its header bytes)";
  if (repaired.framesTrimmed > 0) return "a frame holding more than the tag library reads";
  return {};
}

// Frames that were stored compressed are compressed again when the tag is saved.
void RestoreCompression(ID3_Tag& tag, size_t firstNewFrame, const RepairedTag& repaired) {
  if (repaired.compressedFrames.empty()) return;
  std::map<std::string, size_t> seen;
  LibraryIterator frames = IterateFrames(tag);
  size_t index = 0;
  while (ID3_Frame* frame = frames->GetNext()) {
    if (index++ < firstNewFrame) continue;
    const char* id = frame->GetTextID();
    if (id == nullptr) continue;
    size_t ordinal = seen[id]++;
    for (const auto& compressed : repaired.compressedFrames)
      if (compressed.first == id && compressed.second == ordinal) frame->SetCompression(true);
  }
}

// Where each frame the library is handed lies in the file, made before the library reads
// them so the tag's layout need not be held beside the library's frames; false when a frame
// is too large to be written back as it stands.
bool PlaceStoredFrames(const tagreader::TagReport& report, const RepairedTag& repaired,
                       std::vector<StoredFrame>& stored) {
  stored.clear();
  stored.reserve(repaired.sourceFrames.size());
  StoredFrame frame;  // one record made (a digest's default is a digest taken), then copied
  for (size_t index : repaired.sourceFrames) {
    const tagreader::FrameInfo& source = report.frames[index];
    const uint64_t size = source.headerSize + uint64_t{source.declaredSize};
    if (size > UINT32_MAX || source.fileOffset > UINT32_MAX) return false;
    frame.id = StoredIdOf(source.id);
    frame.fileOffset = static_cast<uint32_t>(source.fileOffset);
    frame.size = static_cast<uint32_t>(size);
    frame.unsynchronised = source.flags.unsynchronised || report.unsynchronised;
    stored.push_back(frame);
  }
  return true;
}

// Which library frame each frame of an ID3v2.3 or ID3v2.4 tag placed in `stored` became, so a
// save can write the frames nobody changed as the file holds them; false when the library
// did not read them one library frame each.
bool RecordStoredFrames(ID3_Tag& tag, size_t firstNewFrame, std::vector<StoredFrame>& stored) {
  LibraryIterator frames = IterateFrames(tag);
  size_t index = 0, bound = 0;
  while (ID3_Frame* frame = frames->GetNext()) {
    if (index++ < firstNewFrame) continue;
    if (bound == stored.size()) return false;
    StoredFrame& source = stored[bound++];
    if (TextIdOfFrame(*frame) != std::string(source.id.begin(), source.id.end())) return false;
    source.frame = frame;
  }
  return bound == stored.size();
}

// Frames (and padding) larger than this are not kept in memory once the tag's layout is
// read: the library reads them from the file again (into the one copy it makes), so a large
// picture is never held twice. Smaller ones, cover pictures among them, are read once.
constexpr uint64_t kLargestPartHeld = 1024 * 1024;

void ReleaseLargeParts(FileRegions& file, const Mp3Layout& layout) {
  const tagreader::TagReport& report = layout.v2;
  // An unsynchronised tag is taken into memory whole, its unsynchronisation undone.
  if (report.unsynchronised) return;
  const uint64_t tagEnd = layout.V2End();
  auto release = [&](uint64_t start, uint64_t length) {
    const uint64_t end = std::min(start + length, tagEnd);
    if (end > start && end - start > kLargestPartHeld) file.Release(start, end - start);
  };
  for (const tagreader::FrameInfo& frame : report.frames)
    release(frame.fileOffset + frame.headerSize, frame.declaredSize);
  release(kTagHeaderSize + report.paddingOffset, report.paddingSize);
}

// The record of the file as `file` reads it: the ID3v2 tag's layout, the tags at the end and
// their fingerprint, after which `file` holds those tags' bytes in memory.
bool ReadRecord(FileRegions& file, uint64_t size, LinkedFile& record) {
  std::optional<Mp3Layout> layout = ReadMp3Layout(file, size);
  if (!layout) return false;
  std::optional<ContentFingerprint> content = FingerprintOf(file, size, layout->V2End(), layout->trailing.audioEnd);
  if (!content) return false;
  ReleaseLargeParts(file, *layout);
  static_cast<Mp3Layout&>(record) = std::move(*layout);
  record.content = *content;
  return true;
}

// Whether the ID3v2 tag the file's header announces is small enough to hold no part that
// ReleaseLargeParts lets go of; a tag that could is read once, under the lock, rather than
// first without it and then again.
bool AnnouncesSmallTag(FileRegions& file) {
  // Held, so the read of the tag that follows takes it from memory.
  const uint8_t* header = file.Hold(0, kTagHeaderSize) ? file.Held(0, kTagHeaderSize) : nullptr;
  if (header == nullptr || header[0] != 'I' || header[1] != 'D' || header[2] != '3') return true;
  uint64_t size = 0;
  for (int i = 6; i < 10; ++i) size = (size << 7) | (header[i] & 0x7F);
  return size <= kLargestPartHeld;
}

// Whether the tag holds a part ReleaseLargeParts lets go of, which the library then reads
// from the file again.
bool HasLargeParts(const tagreader::TagReport& report) {
  if (report.unsynchronised) return false;
  for (const tagreader::FrameInfo& frame : report.frames)
    if (frame.declaredSize > kLargestPartHeld) return true;
  return report.paddingSize > kLargestPartHeld;
}
}  // namespace

ExpectedFile Expected(const LinkedFile& file) { return {file.identity, file.content}; }

std::optional<LinkedFile> ReadLinkedFile(const std::string& path, HeldTags& tags, std::string& failure) {
  LinkedFile file;
  file.path = path;
  // First a read without the lock, checked after: it holds when nothing changed the file
  // since well before it began and no journal may exist. The library then reads only what
  // the regions hold (no large part is let go), so nothing is read from the file after the
  // check. Otherwise the file is read again under a shared lock, after rolling back a save
  // that was interrupted.
  std::optional<FileHandle>& opened = tags.opened;
  std::optional<FileRegions>& held = tags.regions;
  if (std::optional<LockFreeRead> lockFree = OpenForLockFreeRead(path)) {
    held.emplace(lockFree->file.File());
    if (AnnouncesSmallTag(*held) && ReadRecord(*held, lockFree->status.size, file) && !HasLargeParts(file.v2) &&
        LockFreeReadHeld(*lockFree)) {
      file.identity = lockFree->status.identity;
      opened = std::move(lockFree->file);
      tags.lockFree = true;
    } else {
      held.reset();
      file = LinkedFile();
      file.path = path;
    }
  }
  if (!opened) {
    FileStatus status;
    ReadRefusal refusal = ReadRefusal::None;
    opened = OpenForConsistentRead(path, status, &refusal);
    if (!opened) {
      failure = ReadRefusalText(refusal);
      return std::nullopt;
    }
    file.identity = status.identity;
    held.emplace(opened->File());
    if (!ReadRecord(*held, status.size, file)) {
      failure = "its tags could not be read";
      return std::nullopt;
    }
  }
  const uint64_t tagLength = file.V2End();
  if (file.v2.present && tagLength + 3 <= file.size) {
    uint8_t next[3];
    if (!held->ReadExactly(tagLength, next, sizeof next)) {
      failure = "its tags could not be read";
      return std::nullopt;
    }
    tags.nextTagHidden = next[0] == 'I' && next[1] == 'D' && next[2] == '3';
  }
  return file;
}

void ParseLinkedTags(ID3_Tag& tag, LinkedFile& file, HeldTags& held, const AttachFrameFn& attach) {
  // The tags are read once and held in memory for the library; what else it asks for it gets
  // through a small window, the audio in between is never read.
  FileRegions& regions = *held.regions;
  const tagreader::TagReport* report = &file.v2;

  // The library reads the tag as the server repaired it, and the rest of the file, through
  // an image: what the server did not change it reads from the file's regions.
  uint64_t tagLength = file.V2End();
  RepairedTag repaired;
  FileImage image(&regions);
  uint64_t replacedLength = 0;
  if (NeedsRepair(*report) && tagLength >= kTagHeaderSize) {
    FileImage body = TagBody(regions, *report, file.size);
    repaired = RepairTag(body, *report, LibraryFrameExtent);
    image = std::move(repaired.image);
    replacedLength = tagLength;
  }
  uint64_t tagWork = kLibraryWorkPerByte * (replacedLength > 0 ? image.Size() : tagLength);
  file.unsafeToRewrite = UnsafeToRewrite(*report, repaired);

  // The library reads an ID3v2 tag that follows the first one as well, and would parse it
  // unchecked: its "ID3" is hidden from the library.
  if (held.nextTagHidden) {
    image.AppendFileRange(replacedLength, tagLength - replacedLength);
    image.AppendZeros(3);
    replacedLength = tagLength + 3;
  }
  image.AppendFileRange(replacedLength, file.size - std::min(replacedLength, file.size));

  // The frames a save may write back as the file holds them: those of an ID3v2.4 tag, and of
  // an ID3v2.3 tag not unsynchronised as a whole (which holds its frames in another form than
  // a save writes them).
  const bool version24 = report->present && report->major == 4;
  const bool storesFrames = version24 || (report->present && report->major == 3 && !report->unsynchronised);
  const bool placed = storesFrames && PlaceStoredFrames(*report, repaired, file.storedFrames);
  ReleaseFrameLayout(file);
  std::vector<size_t>().swap(repaired.sourceFrames);
  // A tag the image holds whole in memory (small frames, as many as they may be) is not
  // held a second time in the file's regions while the library reads it, unless the ID3v1
  // record's link below reads the file from its start (a tag that reaches the record).
  const bool recordReadsTag = file.trailing.hasId3v1 && tagLength >= file.trailing.id3v1Offset;
  if (replacedLength >= tagLength && !recordReadsTag && !image.ReadsFile(0, tagLength)) regions.Release(0, tagLength);

  size_t firstNewFrame = tag.NumFrames();
  FileImageReader reader(image, tagWork + kLibraryTailWork);
  tag.Link(reader, static_cast<flags_t>(ID3TT_ALL & ~ID3TT_ID3V1));
  if (reader.Stopped() && file.unsafeToRewrite.empty())
    file.unsafeToRewrite = "a tag the tag library did not read to its end";
  RestoreCompression(tag, firstNewFrame, repaired);
  DefineUnknownFrames(tag, firstNewFrame);
  if (version24) file.saveVersion = 4;
  if (storesFrames && !(placed && RecordStoredFrames(tag, firstNewFrame, file.storedFrames))) {
    std::vector<StoredFrame>().swap(file.storedFrames);
    // Where the library read the frames of an ID3v2.3 tag otherwise, they are rendered as before.
    if (version24 && file.unsafeToRewrite.empty()) file.unsafeToRewrite = "a frame the tag library did not read";
  }
  file.kinds.v2 = tag.HasTagType(ID3TT_ID3V2);
  // The library's Lyrics3 kind, and a Lyrics3 v1 tag the server located itself.
  file.kinds.lyrics = tag.HasTagType(ID3TT_LYRICS3) || file.trailing.lyrics3Version == 1;

  if (file.trailing.hasId3v1) {
    if (!held.id3v1) held.id3v1 = LinkId3v1Record(regions, file);
    ID3_Tag& v1 = *held.id3v1;
    file.kinds.v1 = v1.HasTagType(ID3TT_ID3V1);
    AddId3v1Frames(tag, v1, attach);
    held.id3v1.reset();
  }
}

std::unique_ptr<ID3_Tag> LinkId3v1Record(FileRegions& regions, const LinkedFile& file) {
  auto v1 = std::make_unique<ID3_Tag>();
  // The file after its ID3v2 tag: the library probes for audio where its image starts, and
  // would step through the whole ID3v2 tag to find it. Given the record alone (a tag that
  // reaches it), the probe reads bytes it never got: then the whole file. The record comes
  // from memory, the audio is not read.
  const uint64_t tagLength = file.V2End();
  const bool recordReadsTag = tagLength >= file.trailing.id3v1Offset;
  const uint64_t start = recordReadsTag ? 0 : tagLength;
  FileImage rest(&regions);
  rest.AppendFileRange(start, file.size - start);
  FileImageReader restReader(rest, kLibraryTailWork);
  v1->Link(restReader, static_cast<flags_t>(ID3TT_ID3V1));
  return v1;
}

void ReleaseFrameLayout(LinkedFile& file) noexcept { std::vector<tagreader::FrameInfo>().swap(file.v2.frames); }

bool RefreshLinkedFile(LinkedFile& file, const OpenedFile& written) {
  const std::optional<FileStatus> status = written.Status();
  if (!status || !status->regular) return false;
  FileRegions regions(written);
  LinkedFile read;
  if (!ReadRecord(regions, status->size, read)) return false;
  file.content = read.content;
  file.identity = status->identity;
  file.size = read.size;
  file.v2 = std::move(read.v2);
  file.trailing = read.trailing;
  file.kinds.v2 = file.v2.present;
  file.kinds.v1 = read.trailing.hasId3v1;
  return true;
}
