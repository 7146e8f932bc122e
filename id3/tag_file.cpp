#include "id3/tag_file.h"

#include <algorithm>
#include <atomic>
#include <memory>

#include "id3/frame_table.h"
#include "id3/library_io.h"
#include "id3/mp3_layout.h"
#include "id3/version24_tag.h"
#include "io/consistent_read.h"
#include "io/file_identity.h"
#include "io/file_writer.h"

namespace {
// A tag whose library parse waits keeps its file open. Past this many at once in the
// process a Link parses at once, as a locked read does, so a host that holds many linked
// tags it only read does not run out of descriptors (the writer's groups leave 64 spare).
constexpr int kMostParsesWaiting = 32;
std::atomic<int> g_parsesWaiting{0};

// One of those places, held while its parse waits.
class WaitingParse {
 public:
  WaitingParse() : m_taken(g_parsesWaiting.fetch_add(1) < kMostParsesWaiting) {
    if (!m_taken) g_parsesWaiting.fetch_sub(1);
  }
  ~WaitingParse() {
    if (m_taken) g_parsesWaiting.fetch_sub(1);
  }
  WaitingParse(const WaitingParse&) = delete;
  WaitingParse& operator=(const WaitingParse&) = delete;
  bool Taken() const { return m_taken; }

 private:
  bool m_taken;
};
}  // namespace

void TagFile::Link(const std::string& path) {
  m_document.TakeStateAsRead();
  m_nameGiven = true;
  std::string failure;
  auto held = std::make_shared<HeldTags>();
  std::optional<LinkedFile> file = ReadLinkedFile(path, *held, failure);
  m_versionSet.reset();
  if (!file) {
    m_document.AddFramesRead([](ID3_Tag&, const AttachFrameFn&) {});
    m_linkFailure = failure;
    m_file.reset();
    return;
  }
  m_linkFailure.reset();
  m_file = std::move(file);
  // The record the parse completes is the one this Link made: a later Link parses this one's
  // frames first (TagDocument::TakeStateAsRead at its start).
  TagDocument::FrameRead parse = [this, held](ID3_Tag& tag, const AttachFrameFn& attachId3v1Frame) {
    try {
      ParseLinkedTags(tag, *m_file, *held, attachId3v1Frame);
    } catch (...) {
      // A parse that failed after Link (in the member that needed the frames) leaves some of
      // the frames out: the tag it read is never written over.
      m_file->unsafeToRewrite = "the tag library failed while reading it";
      m_kinds = m_file->kinds;
      throw;
    }
    m_kinds = m_file->kinds;
  };
  auto waiting = held->lockFree ? std::make_shared<WaitingParse>() : nullptr;
  if (waiting && waiting->Taken()) {
    // The read without the lock holds the tags (the library's few reads beyond them go to the
    // descriptor the held tags keep open): the library's parse waits for the first member
    // that needs its frames, and until then the server's own table answers what it can.
    std::optional<FrameTable> table;
    if (m_document.FrameCount() == 0) {
      // The ID3v1 record costs the library little, and tells which of its frames Link adds.
      if (m_file->trailing.hasId3v1) held->id3v1 = LinkId3v1Record(*held->regions, *m_file);
      table = FrameTable::Of(*m_file, *held->regions, held->id3v1.get());
    }
    m_document.DeferFramesRead(
        [parse = std::move(parse), waiting](ID3_Tag& tag, const AttachFrameFn& attach) { parse(tag, attach); },
        std::move(table));
  } else {
    m_document.AddFramesRead(parse);
  }
  // The state as read is taken when first needed: nothing can change a frame before then.
  m_document.TakeStateBeforeChange([this] { TakeStateAsRead(); });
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

std::string UnsafeRewrite(const std::string& why) { return "its ID3v2 tag cannot be rewritten safely (" + why + ")"; }

// The failure of a write that the writer reported (the save's own reason where it refused
// the tag it composed), or that could not be read back.
WriteFailure Written(const WriteResult& result, bool readBack, const WriteFailure& refused = std::nullopt) {
  if (result.status == WriteStatus::Refused && refused) return refused;
  if (!result.Succeeded()) return std::string(WriteFailureText(result, WrittenFile::Linked));
  if (!readBack) return "it could not be read back";
  return std::nullopt;
}

// Reads the record of the file back from the file as written, while the writer holds its
// lock; `done` tells whether it could.
WrittenFileReader RefreshFrom(LinkedFile& file, bool& done) {
  done = false;
  return [&file, &done](const OpenedFile& written) { done = RefreshLinkedFile(file, written); };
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
  const LinkedFile& file = *m_file;
  save = V2Save{digest, std::move(rendered), {}, {}, file.V2End(), file.saveVersion == 4, std::nullopt};
  return std::nullopt;
}

WriteFailure TagFile::ComposeV2(V2Save& save, const OpenedFile& opened) {
  const LinkedFile& file = *m_file;
  const bool unsync = m_document.Unsync();
  const uint64_t oldExtent = save.oldExtent;
  // Frames nobody changed are written as the file holds them, the others as the library
  // rendered them; an ID3v2.4 tag stays one, its rendered frames in that version's form.
  const bool version24 = save.version24;
  RenderedFrameForm form;
  if (version24) form = [unsync](const uint8_t* frame, size_t size) { return Version24Frame(frame, size, unsync); };
  // Stored frames are in the form of the file's version: a save in another version renders
  // every frame.
  static const std::vector<StoredFrame> kNoneStored;
  const std::vector<StoredFrame>& stored =
      file.v2.present && file.v2.major == file.saveVersion ? file.storedFrames : kNoneStored;
  save.saved = WithStoredFrames(save.rendered, stored, {opened, file.identity, file.size}, version24 && unsync, form);
  const SavedFrames& saved = save.saved;
  const FileFrames& frames = saved.frames;
  // A footer takes the place of padding.
  const bool footer = version24 && file.v2.present && file.v2.footer;
  auto build = [&](size_t minimumSize) {
    return version24 ? BuildVersion24Tag(frames.bytes, saved.AllUnsynchronised(), footer, minimumSize)
                     : BuildTag(frames.bytes, unsync, minimumSize);
  };
  std::vector<uint8_t>& tag = save.tag;
  tag.clear();
  if (!frames.bytes.empty()) {
    const bool padding = m_document.Padding() && !footer;
    tag = build(padding ? static_cast<size_t>(oldExtent) : 0);
    if (padding && tag.size() > oldExtent)
      tag = build((tag.size() + kPaddingGranule - 1) / kPaddingGranule * kPaddingGranule);
    // What no reader would read back as these frames is never written.
    if (!ReadsBackFrameForFrame(tag, frames.frames))
      return UnsafeRewrite("the new tag would not read back frame for frame");
  }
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

void TagFile::Replace(PreparedWrite& write, const std::string& path, uint64_t regionStart, uint64_t regionLength,
                      bool tail, WriteMode mode) {
  write.replacement = RegionReplacement{path,
                                        Expected(*m_file),
                                        regionStart,
                                        regionLength,
                                        write.bytes.data(),
                                        write.bytes.size(),
                                        RefreshFrom(*m_file, write.readBack),
                                        mode,
                                        tail};
}

void TagFile::PrepareSaveV2(PreparedWrite& write) {
  std::optional<V2Save> save;
  if ((write.failure = PrepareV2(save)) || !save) return;
  auto recorded = std::make_shared<V2Save>(std::move(*save));
  Replace(write, m_file->path, 0, recorded->oldExtent, false, WriteMode::AllowInPlace);
  // The tag is composed under the writer's lock, from the file as the writer holds it.
  write.replacement->compose = [this, recorded](const OpenedFile& opened) -> std::optional<std::vector<uint8_t>> {
    recorded->refused = ComposeV2(*recorded, opened);
    if (recorded->refused) return std::nullopt;
    return recorded->tag;
  };
  write.refusal = [recorded] { return recorded->refused; };
  write.settle = [this, recorded](bool written) {
    if (written) RecordV2Save(*recorded);
  };
}

void TagFile::PrepareStripV2(PreparedWrite& write) {
  m_document.TakeStateAsRead();
  if (!m_nameGiven) return;
  if ((write.failure = Unwritable())) return;
  if (!m_file->v2.present) return;
  Replace(write, m_file->path, 0, m_file->V2End(), false, WriteMode::NewFileOnly);
  write.settle = [this](bool written) {
    if (!written) return;
    // The frames stay in memory; the file now holds none of them.
    m_file->storedFrames.clear();
    RecordKinds();
    m_file->saved = TagStateDigest::NoFrames(m_document.Padding(), m_document.Unsync());
  };
}

// The tags at the end of the file go as one group: a Lyrics3 tag with the ID3v1 record.
void TagFile::PrepareStripTail(PreparedWrite& write) {
  m_document.TakeStateAsRead();
  if (!m_nameGiven) return;
  if (!m_file) {
    write.failure = "it could not be read when it was linked";
    return;
  }
  const tagreader::TrailingTags& trailing = m_file->trailing;
  if (!trailing.hasId3v1 && !trailing.hasLyrics3) return;
  PrepareFileTail(m_file->path, EndStripStart(trailing), write);
  write.settle = [this, tailSettled = std::move(write.settle)](bool written) {
    tailSettled(written);
    if (!written) return;
    m_file->kinds.lyrics = false;
    RecordKinds();
  };
}

bool TagFile::NamesLinkedFile(const std::string& path, WriteFailure& failure) const {
  std::optional<FileIdentity> identity = IdentifyFile(path);
  if (identity && m_file && *identity == m_file->identity) return true;
  failure = "the file its name names is not the file that was linked";
  return false;
}

std::optional<uint64_t> TagFile::V1RecordStart(const std::string& path, WriteFailure& failure) {
  if (!NamesLinkedFile(path, failure)) return std::nullopt;
  // Read as every reader of the server reads, after an interrupted save is rolled back.
  std::optional<tagreader::TrailingTags> trailing;
  {
    FileStatus status;
    if (std::optional<FileHandle> opened = OpenForConsistentRead(path, status))
      trailing = tagreader::locateTrailingTagsInFile(opened->File());
  }
  if (!trailing) {
    failure = "it could not be read";
    return std::nullopt;
  }
  return Id3v1RecordStart(*trailing);
}

void TagFile::PrepareV1Record(const std::string& path, const Id3v1Record& record, PreparedWrite& write) {
  m_document.TakeStateAsRead();
  std::optional<uint64_t> start = V1RecordStart(path, write.failure);
  if (!start) return;
  write.bytes.assign(record.begin(), record.end());
  // HasV1Tag and StripV1Tag know of the record from now on.
  PrepareFileTail(path, *start, write);
}

void TagFile::PrepareSaveWithV1Record(const std::string& path, const Id3v1Record& record, PreparedWrite& write) {
  PrepareSaveV2(write);
  if (write.failure) return;
  if (!write.replacement) return PrepareV1Record(path, record, write);
  if (!NamesLinkedFile(path, write.failure)) return;
  // The tail as the save's fingerprint holds it: the writer refuses the write when the file's
  // tail is no longer that. The save's read-back reads the record too (RefreshLinkedFile),
  // so its settling records both.
  write.tailBytes.assign(record.begin(), record.end());
  write.replacement->alsoTail =
      TailRewrite{Id3v1RecordStart(m_file->trailing), write.tailBytes.data(), write.tailBytes.size()};
}

// Reads the record of the file back under the writer's lock, so HasV1Tag and StripV1Tag
// know what is there now. The ID3v2 kind stays as the library found it (a tag it cannot
// read may count as none).
void TagFile::PrepareFileTail(const std::string& path, uint64_t keepLength, PreparedWrite& write) {
  Replace(write, path, keepLength, 0, true, WriteMode::AllowInPlace);
  const bool hadV2 = m_file->kinds.v2;
  write.settle = [this, hadV2](bool written) {
    ReleaseFrameLayout(*m_file);
    if (!written) return;
    m_file->kinds.v2 = hadV2;
    RecordKinds();
  };
}

std::vector<WriteFailure> TagFile::WriteTogether(const std::vector<PreparedWrite*>& writes) {
  std::vector<WriteFailure> failures(writes.size());
  std::vector<RegionReplacement> replacements;
  std::vector<size_t> writing;
  for (size_t i = 0; i < writes.size(); ++i) {
    failures[i] = writes[i]->failure;
    if (failures[i] || !writes[i]->replacement) continue;
    replacements.push_back(*writes[i]->replacement);
    writing.push_back(i);
  }
  const std::vector<WriteResult> results = ReplaceRegionsTogether(replacements);
  for (size_t k = 0; k < writing.size(); ++k) {
    PreparedWrite& write = *writes[writing[k]];
    failures[writing[k]] = Written(results[k], write.readBack, write.refusal ? write.refusal() : std::nullopt);
    write.settle(!failures[writing[k]]);
  }
  return failures;
}

WriteFailure TagFile::SaveV2() {
  PreparedWrite write;
  PrepareSaveV2(write);
  return WriteAlone(write);
}

std::vector<WriteFailure> TagFile::SaveV2Together(const std::vector<TagFile*>& files) {
  std::vector<PreparedWrite> prepared(files.size());
  std::vector<PreparedWrite*> writes;
  for (size_t i = 0; i < files.size(); ++i) {
    files[i]->PrepareSaveV2(prepared[i]);
    writes.push_back(&prepared[i]);
  }
  return WriteTogether(writes);
}

WriteFailure TagFile::StripV2() {
  PreparedWrite write;
  PrepareStripV2(write);
  return WriteAlone(write);
}

WriteFailure TagFile::StripTail() {
  PreparedWrite write;
  PrepareStripTail(write);
  return WriteAlone(write);
}

WriteFailure TagFile::WriteV1Record(const std::string& path, const Id3v1Record& record) {
  PreparedWrite write;
  PrepareV1Record(path, record, write);
  return WriteAlone(write);
}
