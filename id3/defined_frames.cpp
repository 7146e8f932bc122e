#include "id3/defined_frames.h"

#include <cstdint>
#include <vector>

#include "id3/id3v2_layout.h"
#include "id3/frame_definitions.h"
#include "id3/frame_order.h"
#include "id3/frame_walk.h"
#include "id3/library_io.h"

namespace {
// The layouts the surrogates stand for: text encoding and text items; the same with the
// items read as role/name pairs; the data alone.
constexpr ID3_FrameID kText = ID3FID_CONTENTGROUP;
constexpr ID3_FrameID kPeople = ID3FID_INVOLVEDPEOPLE;
constexpr ID3_FrameID kData = ID3FID_CDID;

constexpr DefinedFrame kDefinedFrames[] = {
    {ID3FID_AUDIOSEEKPOINT, "ASPI", "Audio seek point index", kData},
    {ID3FID_EQUALIZATION2, "EQU2", "Equalisation (2)", kData},
    {ID3FID_VOLUMEADJ2, "RVA2", "Relative volume adjustment (2)", kData},
    {ID3FID_SEEKFRAME, "SEEK", "Seek frame", kData},
    {ID3FID_SIGNATURE, "SIGN", "Signature frame", kData},
    {ID3FID_ENCODINGTIME, "TDEN", "Encoding time", kText},
    {ID3FID_ORIGRELEASETIME, "TDOR", "Original release time", kText},
    {ID3FID_RECORDINGTIME, "TDRC", "Recording time", kText},
    {ID3FID_RELEASETIME, "TDRL", "Release time", kText},
    {ID3FID_TAGGINGTIME, "TDTG", "Tagging time", kText},
    {ID3FID_INVOLVEDPEOPLE2, "TIPL", "Involved people list", kPeople},
    {ID3FID_MUSICIANCREDITLIST, "TMCL", "Musician credits list", kPeople},
    {ID3FID_MOOD, "TMOO", "Mood", kText},
    {ID3FID_PRODUCEDNOTICE, "TPRO", "Produced notice", kText},
    {ID3FID_ALBUMSORTORDER, "TSOA", "Album sort order", kText},
    {ID3FID_PERFORMERSORTORDER, "TSOP", "Performer sort order", kText},
    {ID3FID_TITLESORTORDER, "TSOT", "Title sort order", kText},
    {ID3FID_SETSUBTITLE, "TSST", "Set subtitle", kText},
};

// A library frame that carries the server's definition (none: the library's own frame).
// The library deletes its frames through their virtual destructor, so it may own these.
class ServerFrame : public ID3_Frame {
 public:
  explicit ServerFrame(const DefinedFrame* definition, ID3_FrameID libraryId)
      : ID3_Frame(libraryId), m_definition(definition) {}
  const DefinedFrame* Definition() const noexcept { return m_definition; }
  void Define(const DefinedFrame* definition) noexcept { m_definition = definition; }

 private:
  const DefinedFrame* m_definition;
};

// The unknown frame's content as a frame of `definition`, or null when the library's parse
// of it as the surrogate does not read all of it (its render would lose the rest), would
// not end (a UTF-16 list with an odd byte left stands still: the image's work limit stops
// it) or finds a text encoding it cannot render.
std::unique_ptr<ID3_Frame> FrameOfContent(const DefinedFrame& definition, const ID3_Frame& unknown) {
  const ID3_Field* data = unknown.GetField(ID3FN_DATA);
  const uchar* bytes = data != nullptr ? data->GetRawBinary() : nullptr;
  if (bytes == nullptr || data->Size() == 0) return nullptr;
  // The content under an ID3v2.3 header of the surrogate, which the library parses as its
  // own frame.
  const size_t size = data->Size();
  const ID3_Frame layout(definition.surrogate);
  std::vector<uint8_t> header(layout.GetTextID(), layout.GetTextID() + 4);
  AppendBigEndian32(header, static_cast<uint32_t>(size));
  header.insert(header.end(), {0, 0});
  FileImage image;
  image.Append(header);
  image.Append(bytes, size);
  FileImageReader reader(image, kLibraryWorkPerByte * (image.Size() + kFrameHeaderWork));
  auto frame = std::make_unique<ServerFrame>(&definition, definition.surrogate);
  frame->SetSpec(ID3V2_3_0);
  try {
    if (!frame->Parse(reader)) return nullptr;
  } catch (...) {
    return nullptr;  // the library's range errors: the content is not of this layout
  }
  if (reader.Stopped() || reader.getCur() != image.Size() || frame->GetID() != definition.surrogate) return nullptr;
  // The repair hands text over as ISO-8859-1 or UTF-16; any other encoding byte is one the
  // library would not render back.
  if (const ID3_Field* encoding = frame->GetField(ID3FN_TEXTENC);
      encoding != nullptr && encoding->Get() != ID3TE_ISO8859_1 && encoding->Get() != ID3TE_UTF16)
    return nullptr;
  frame->SetCompression(unknown.GetCompression());
  frame->SetEncryptionID(unknown.GetEncryptionID());
  frame->SetGroupingID(unknown.GetGroupingID());
  return frame;
}
}  // namespace

const DefinedFrame* DefinitionOf(long id) noexcept {
  for (const DefinedFrame& definition : kDefinedFrames)
    if (definition.id == id) return &definition;
  return nullptr;
}

const DefinedFrame* DefinitionOf(std::string_view textId) noexcept {
  for (const DefinedFrame& definition : kDefinedFrames)
    if (textId == definition.textId) return &definition;
  return nullptr;
}

const DefinedFrame* DefinitionOf(const ID3_Frame& frame) noexcept {
  const auto* own = dynamic_cast<const ServerFrame*>(&frame);
  return own != nullptr ? own->Definition() : nullptr;
}

bool DefinesFrame(long id) noexcept { return LibraryDefinesFrame(id) || DefinitionOf(id) != nullptr; }

std::unique_ptr<ID3_Frame> NewFrame(long id) {
  const DefinedFrame* definition = DefinitionOf(id);
  return std::make_unique<ServerFrame>(definition,
                                       definition != nullptr ? definition->surrogate : static_cast<ID3_FrameID>(id));
}

long FrameIdOf(const ID3_Frame& frame) noexcept {
  const DefinedFrame* definition = DefinitionOf(frame);
  return definition != nullptr ? static_cast<long>(definition->id) : static_cast<long>(frame.GetID());
}

const char* FrameNameOf(const ID3_Frame& frame) noexcept {
  const DefinedFrame* definition = DefinitionOf(frame);
  return definition != nullptr ? definition->name : frame.GetDescription();
}

std::string TextIdOfFrame(const ID3_Frame& frame) {
  if (const DefinedFrame* definition = DefinitionOf(frame)) return definition->textId;
  const char* id = frame.GetTextID();
  return id != nullptr ? id : "";
}

IdChange SetFrameId(ID3_Frame& frame, long id) {
  if (id != ID3FID_NOFRAME && !DefinesFrame(id)) return IdChange::Refused;
  const DefinedFrame* definition = DefinitionOf(id);
  auto* own = dynamic_cast<ServerFrame*>(&frame);
  if (definition != nullptr && own == nullptr) return IdChange::Refused;
  if (FrameIdOf(frame) == id) return IdChange::Kept;
  const ID3_FrameID libraryId = definition != nullptr ? definition->surrogate : static_cast<ID3_FrameID>(id);
  // The library rebuilds the fields only when its own ID changes: between two definitions
  // of one surrogate they are rebuilt through the unknown frame's.
  if (frame.GetID() == libraryId) frame.SetID(ID3FID_NOFRAME);
  frame.SetID(libraryId);
  if (own != nullptr) own->Define(definition);
  return IdChange::Rebuilt;
}

void ClearFrame(ID3_Frame& frame) {
  frame.Clear();
  if (auto* own = dynamic_cast<ServerFrame*>(&frame)) own->Define(nullptr);
}

void DefineUnknownFrames(ID3_Tag& tag, size_t first) {
  std::vector<std::pair<ID3_Frame*, std::unique_ptr<ID3_Frame>>> replacements;
  LibraryIterator frames = IterateFrames(tag);
  size_t index = 0;
  while (ID3_Frame* frame = frames->GetNext()) {
    if (index++ < first || frame->GetID() != ID3FID_NOFRAME || frame->GetTextID() == nullptr) continue;
    const DefinedFrame* definition = DefinitionOf(std::string_view(frame->GetTextID()));
    if (definition == nullptr) continue;
    if (std::unique_ptr<ID3_Frame> defined = FrameOfContent(*definition, *frame))
      replacements.emplace_back(frame, std::move(defined));
  }
  for (auto& [unknown, defined] : replacements) {
    PutInPlaceOf(tag, *unknown, defined.release());
    delete unknown;
  }
}
