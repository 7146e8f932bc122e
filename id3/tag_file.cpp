#include "id3/tag_file.h"

#include <algorithm>

#include "id3/library_io.h"
#include "id3/version24_tag.h"
#include "io/consistent_read.h"
#include "io/file_identity.h"
#include "io/file_writer.h"

void TagFile::Link(const std::string& path) {
  m_document.TakeStateAsRead();
  m_nameGiven = true;
  std::string failure;
  std::optional<LinkedFile> file;
  m_document.AddFramesRead(
      [&](ID3_Tag& tag, const AttachFrameFn& attachId3v1Frame) { file = LinkFile(tag, path, attachId3v1Frame, failure); });
  m_versionSet.reset();
  if (file) {
    // The state as read is taken when first needed: nothing can change a frame before then.
    m_document.TakeStateBeforeChange([this] { TakeStateAsRead(); });
    m_kinds = file->kinds;
    m_linkFailure.reset();
  } else {
    m_linkFailure = failure;
  }
  m_file = std::move(file);
}

void TagFile::TakeStateAsRead() {
  if (!m_file) return;
  // Each frame stored as the file holds it gets its digest, which the tag's digest takes in.
  std::vector<StoredFrame>& stored = m_file->storedFrames;
  // (The library tag the document owns holds the frames; the record only refers to them.)
  for (StoredFrame& frame : stored) frame.state = TagStateDigest::OfFrame(const_cast<ID3_Frame&>(*frame.frame));
  size_t next = 0;
  m_file->saved = m_document.State([&](const ID3_Frame& frame) {
    return next < stored.size() && stored[next].frame == &frame ? &stored[next++].state : nullptr;
  });
}

bool TagFile::HasChanged() const {
  m_document.TakeStateAsRead();  // before the state as read is looked at
  return m_document.State() != (m_file ? m_file->saved : TagStateDigest()) || VersionChanges();
}

bool TagFile::VersionChanges() const {
  return m_file && m_versionSet && m_file->v2.present && m_file->v2.major != *m_versionSet;
}

int TagFile::TagVersion() const {
  if (m_versionSet) return *m_versionSet;
  return m_file && m_file->v2.present ? m_file->v2.major : 0;
}

ChangeFailure TagFile::SetTagVersion(int version) {
  m_document.TakeStateAsRead();
  if (ChangeFailure failure = m_document.ConvertToVersion(version)) return failure;
  m_versionSet = version;
  if (m_file) m_file->saveVersion = static_cast<uint8_t>(version);
  return std::nullopt;
}

// The tag library never writes the file: the server writes it itself, in place when the
// new ID3v2 tag fits the old one and its padding, otherwise into a new file beside it that
// replaces the old one only when complete. The audio between the tags is never moved in
// place.
namespace {
// Tags that grow past their room get padding up to a multiple of this, so the next
// changes fit in place.
constexpr size_t kPaddingGranule = 2048;

std::string WriteFailureText(const WriteResult& result) {
  switch (result.status) {
    case WriteStatus::FileChanged:
      return "it was deleted or replaced after it was linked";
    case WriteStatus::NotWritable:
      return "it is read-only";
    case WriteStatus::InUse:
      return "another program has it locked";
    case WriteStatus::TagsChanged:
      return "it was changed by another program since it was linked";
    case WriteStatus::NoSpace:
      return "the disk is full";
    case WriteStatus::TooLarge:
      return "it would exceed the file size limit";
    default:
      return "of an input/output error";
  }
}

std::string UnsafeRewrite(const std::string& why) { return "its ID3v2 tag cannot be rewritten safely (" + why + ")"; }

// The failure of a write that the writer reported, or that could not be read back.
WriteFailure Written(const WriteResult& result, bool readBack) {
  if (!result.Succeeded()) return WriteFailureText(result);
  if (!readBack) return "it could not be read back";
  return std::nullopt;
}

uint64_t V2Extent(const LinkedFile& file) { return file.v2.present ? std::min(file.v2.tagEnd, file.size) : 0; }

// Reads the record of the file back from the file as written, while the writer holds its
// lock; `done` tells whether it could.
WrittenFileReader RefreshFrom(LinkedFile& file, bool& done) {
  done = false;
  return [&file, &done](int fd) { done = RefreshLinkedFile(file, fd); };
}
}  // namespace

WriteFailure TagFile::Unwritable() const {
  if (!m_file) return "it could not be read when it was linked";
  if (!m_file->unsafeToRewrite.empty()) return UnsafeRewrite(m_file->unsafeToRewrite);
  return std::nullopt;
}

WriteFailure TagFile::PrepareV2(std::optional<V2Save>& save) {
  m_document.TakeStateAsRead();
  TagStateDigest digest = m_document.State();
  if (m_file && digest == m_file->saved && !VersionChanges()) return std::nullopt;
  if (!m_nameGiven) return std::nullopt;
  if (WriteFailure failure = Unwritable()) return failure;
  FileFrames rendered = m_document.Render();
  if (!rendered.unwritable.empty()) return UnsafeRewrite(rendered.unwritable);
  LinkedFile& file = *m_file;
  const bool unsync = m_document.Unsync();
  uint64_t oldExtent = V2Extent(file);
  // Frames nobody changed are written as the file holds them, the others as the library
  // rendered them; an ID3v2.4 tag stays one, its rendered frames in that version's form.
  const bool version24 = file.saveVersion == 4;
  RenderedFrameForm form;
  if (version24) form = [unsync](const uint8_t* frame, size_t size) { return Version24Frame(frame, size, unsync); };
  // Stored frames are in the form of the file's version: a save in another version renders
  // every frame.
  static const std::vector<StoredFrame> kNoneStored;
  const std::vector<StoredFrame>& stored =
      file.v2.present && file.v2.major == file.saveVersion ? file.storedFrames : kNoneStored;
  SavedFrames saved = WithStoredFrames(rendered, stored, {file.path, file.identity, file.size}, version24 && unsync, form);
  const FileFrames& frames = saved.frames;
  // A footer takes the place of padding.
  const bool footer = version24 && file.v2.present && file.v2.footer;
  auto build = [&](size_t minimumSize) {
    return version24 ? BuildVersion24Tag(frames.bytes, saved.AllUnsynchronised(), footer, minimumSize)
                     : BuildTag(frames.bytes, unsync, minimumSize);
  };
  std::vector<uint8_t> tag;
  if (!frames.bytes.empty()) {
    const bool padding = m_document.Padding() && !footer;
    tag = build(padding ? static_cast<size_t>(oldExtent) : 0);
    if (padding && tag.size() > oldExtent)
      tag = build((tag.size() + kPaddingGranule - 1) / kPaddingGranule * kPaddingGranule);
    // What no reader would read back as these frames is never written.
    if (!ReadsBackFrameForFrame(tag, frames.frames))
      return UnsafeRewrite("the new tag would not read back frame for frame");
  }
  save = V2Save{digest, std::move(saved), std::move(tag), oldExtent, version24};
  return std::nullopt;
}

void TagFile::RecordV2Save(const V2Save& save) {
  LinkedFile& file = *m_file;
  RecordKinds();
  file.saved = save.digest;
  // An ID3v2.3 tag unsynchronised as a whole holds no frame as it would be written again.
  file.storedFrames.clear();
  if (save.version24 || !m_document.Unsync()) {
    std::vector<uint64_t> offsets;
    offsets.reserve(file.v2.frames.size());
    for (const tagreader::FrameInfo& written : file.v2.frames) offsets.push_back(written.fileOffset);
    file.storedFrames = StoredAfterSave(save.saved, offsets);
  }
  ReleaseFrameLayout(file);
}

RegionReplacement TagFile::V2Replacement(const V2Save& save, bool& readBack) {
  LinkedFile& file = *m_file;
  return {file.path, Expected(file), 0, save.oldExtent, save.tag.data(), save.tag.size(), RefreshFrom(file, readBack)};
}

WriteFailure TagFile::SaveV2() {
  std::optional<V2Save> save;
  if (WriteFailure failure = PrepareV2(save)) return failure;
  if (!save) return std::nullopt;
  bool readBack;
  const RegionReplacement r = V2Replacement(*save, readBack);
  WriteResult result = ReplaceRegion(r.path, r.expected, r.regionStart, r.regionLength, r.newBytes, r.newLength,
                                     WriteMode::AllowInPlace, r.readBack);
  if (WriteFailure failure = Written(result, readBack)) return failure;
  RecordV2Save(*save);
  return std::nullopt;
}

std::vector<WriteFailure> TagFile::SaveV2Together(const std::vector<TagFile*>& files) {
  const size_t count = files.size();
  std::vector<WriteFailure> failures(count);
  std::vector<std::optional<V2Save>> saves(count);
  std::unique_ptr<bool[]> readBack(new bool[count]());
  std::vector<RegionReplacement> replacements;
  std::vector<size_t> writing;
  for (size_t i = 0; i < count; ++i) {
    TagFile& file = *files[i];
    failures[i] = file.PrepareV2(saves[i]);
    if (failures[i] || !saves[i]) continue;
    replacements.push_back(file.V2Replacement(*saves[i], readBack[i]));
    writing.push_back(i);
  }
  const std::vector<WriteResult> results = ReplaceRegionsTogether(replacements);
  for (size_t k = 0; k < writing.size(); ++k) {
    const size_t i = writing[k];
    failures[i] = Written(results[k], readBack[i]);
    if (!failures[i]) files[i]->RecordV2Save(*saves[i]);
  }
  return failures;
}

WriteFailure TagFile::StripV2() {
  m_document.TakeStateAsRead();
  if (!m_nameGiven) return std::nullopt;
  if (WriteFailure failure = Unwritable()) return failure;
  LinkedFile& file = *m_file;
  if (!file.v2.present) return std::nullopt;
  bool readBack;
  WriteResult result = RemoveRegion(file.path, Expected(file), 0, V2Extent(file), RefreshFrom(file, readBack));
  if (WriteFailure failure = Written(result, readBack)) return failure;
  // The frames stay in memory; the file now holds none of them.
  file.storedFrames.clear();
  RecordKinds();
  file.saved = TagStateDigest::NoFrames(m_document.Padding(), m_document.Unsync());
  return std::nullopt;
}

// The tags at the end of the file go as one group: a Lyrics3 tag with the ID3v1 record.
WriteFailure TagFile::StripTail() {
  m_document.TakeStateAsRead();
  if (!m_nameGiven) return std::nullopt;
  if (!m_file) return "it could not be read when it was linked";
  const tagreader::TrailingTags& trailing = m_file->trailing;
  if (!trailing.hasId3v1 && !trailing.hasLyrics3) return std::nullopt;
  if (WriteFailure failure = WriteFileTail(m_file->path, trailing.audioEnd, nullptr, 0)) return failure;
  m_file->kinds.lyrics = false;
  RecordKinds();
  return std::nullopt;
}

WriteFailure TagFile::WriteV1Record(const std::string& path, const Id3v1Record& record) {
  m_document.TakeStateAsRead();
  std::optional<FileIdentity> identity = IdentifyFile(path);
  if (!identity || !m_file || !(*identity == m_file->identity))
    return "the file its name names is not the file that was linked";

  // Read as every reader of the server reads, after an interrupted save is rolled back.
  std::optional<tagreader::TrailingTags> trailing;
  {
    struct stat info;
    if (std::optional<UniqueFd> fd = OpenForConsistentRead(path, info))
      trailing = tagreader::locateTrailingTagsInFile(fd->Get());
  }
  if (!trailing) return "it could not be read";
  uint64_t keep = trailing->hasId3v1 ? trailing->id3v1Offset : trailing->audioEnd;
  // HasV1Tag and StripV1Tag know of the record from now on.
  return WriteFileTail(path, keep, record.data(), record.size());
}

// Reads the record of the file back under the writer's lock, so HasV1Tag and StripV1Tag
// know what is there now. The ID3v2 kind stays as the library found it (a tag it cannot
// read may count as none).
WriteFailure TagFile::WriteFileTail(const std::string& path, uint64_t keepLength, const uint8_t* bytes,
                                        size_t length) {
  LinkedFile& file = *m_file;
  bool hadV2 = file.kinds.v2;
  bool readBack;
  WriteResult result = WriteTail(path, Expected(file), keepLength, bytes, length, RefreshFrom(file, readBack));
  ReleaseFrameLayout(file);
  if (WriteFailure failure = Written(result, readBack)) return failure;
  file.kinds.v2 = hadV2;
  RecordKinds();
  return std::nullopt;
}
