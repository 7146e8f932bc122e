#include "id3/file_frames.h"

#include <qbplatform.h>
#include <algorithm>
#include <optional>

#include "id3/defined_frames.h"
#include "id3/library_text.h"
#include "id3/frame_walk.h"
#include "id3/id3v2_layout.h"
#include "id3/library_io.h"
#include "id3/string_marks.h"
#include "id3/tag_reader.h"

namespace {

bool IsFrameIdCharacter(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// The put's text without its leading mark, when the field still holds it as the put stored
// it: one UTF-16 value (writing it back then changes nothing else about the field).
std::optional<OleString> TextWithoutMark(ID3_Field& text) {
  if (text.GetEncoding() != ID3TE_UTF16) return std::nullopt;
  OleString held = ReadUnicodeField(text);
  if (held.empty() || held.front() != kByteOrderMark || held.find(OLECHAR{'\0'}) != OleString::npos)
    return std::nullopt;
  return held.substr(1);
}

// Renders the frame with its text field holding the value without the mark, then puts the
// mark back: within the session the text reads as the put stored it.
std::vector<uint8_t> RenderWithoutMark(ID3_Frame& frame) {
  ID3_Field* text = frame.GetField(ID3FN_TEXT);
  std::optional<OleString> unmarked = text ? TextWithoutMark(*text) : std::nullopt;
  if (!unmarked) return RenderWithStringMarks(frame);
  const OleString held = kByteOrderMark + *unmarked;
  struct RestoreMark {
    ID3_Field& field;
    const OleString& held;
    ~RestoreMark() { WriteUnicodeField(field, held); }
  } restore{*text, held};
  WriteUnicodeField(*text, *unmarked);
  return RenderWithStringMarks(frame);
}
}  // namespace

FileFrames RenderFileFrames(ID3_Tag& tag, const HoldsPutMark& holdsPutMark, const LeftOutOfSave& leftOut) {
  FileFrames out;
  LibraryIterator frames = IterateFrames(tag);
  while (ID3_Frame* frame = frames->GetNext()) {
    if (leftOut(*frame)) continue;
    size_t start = out.bytes.size();
    frame->SetSpec(ID3V2_3_0);
    const std::vector<uint8_t> bytes = holdsPutMark(*frame) ? RenderWithoutMark(*frame) : RenderWithStringMarks(*frame);
    out.bytes.insert(out.bytes.end(), bytes.begin(), bytes.end());
    size_t size = out.bytes.size() - start;
    if (size == 0) continue;  // the library renders nothing for an empty frame
    auto first = out.bytes.begin() + static_cast<std::ptrdiff_t>(start);
    // The library wrote its surrogate's ID: the frame's own goes in its place.
    if (const DefinedFrame* definition = DefinitionOf(*frame); definition != nullptr && size >= 4)
      std::copy(definition->textId, definition->textId + 4, first);
    std::string id(first, first + static_cast<std::ptrdiff_t>(std::min<size_t>(4, size)));
    if (size < kFrameHeaderSize || !std::all_of(id.begin(), id.end(), IsFrameIdCharacter)) {
      out.unwritable = "a frame that has no ID3v2.3 frame ID";
      // What the library put there is not always initialised memory: a fixed value, so
      // that two renders compare equal.
      std::fill(first, first + static_cast<std::ptrdiff_t>(id.size()), 0);
      id.assign(id.size(), '\0');
    }
    out.frames.push_back({id, start, size, frame});
  }
  return out;
}

bool ReadsBackFrameForFrame(const std::vector<uint8_t>& tag, const std::vector<RenderedFrame>& frames) {
  using tagreader::Anomaly;
  tagreader::TagReport report = tagreader::readTag(tag.data(), tag.size());
  if (!report.present || (report.major != 3 && report.major != 4) || report.frames.size() != frames.size())
    return false;
  for (Anomaly broken :
       {Anomaly::BadFrameId, Anomaly::FrameRunsPastTag, Anomaly::PaddingNotZero, Anomaly::TagRunsPastEndOfFile,
        Anomaly::BadExtendedHeader, Anomaly::MissingFooter, Anomaly::BadSynchsafeInteger})
    if (report.has(broken)) return false;
  for (size_t i = 0; i < frames.size(); ++i) {
    const tagreader::FrameInfo& read = report.frames[i];
    if (read.id != frames[i].id || read.tagOffset != frames[i].offset ||
        read.declaredSize + kFrameHeaderSize != frames[i].size)
      return false;
  }
  return true;
}
