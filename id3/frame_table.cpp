#include "id3/frame_table.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "id3/ansi_text.h"
#include "id3/text_frames.h"

namespace {
constexpr uint8_t kLatin1 = 0;
constexpr size_t kLanguageSize = 3;

struct ReadFrame {
  const char* textId;
  ID3_FrameID id;
};
// The frames the text properties read (the year's recording time among them, which the
// table never answers for), by the four characters of ID3v2.3 and ID3v2.4.
constexpr ReadFrame kReadFrames[] = {
    {"TIT2", ID3FID_TITLE},     {"TALB", ID3FID_ALBUM},      {"TPE1", ID3FID_LEADARTIST},
    {"TPE2", ID3FID_BAND},      {"TPE3", ID3FID_CONDUCTOR},  {"TCOM", ID3FID_COMPOSER},
    {"COMM", ID3FID_COMMENT},   {"TYER", ID3FID_YEAR},       {"TDRC", ID3FID_RECORDINGTIME},
    {"TRCK", ID3FID_TRACKNUM},  {"TCON", ID3FID_CONTENTTYPE},
};

ID3_FrameID ReadFrameId(const std::string& textId) {
  for (const ReadFrame& frame : kReadFrames)
    if (textId == frame.textId) return frame.id;
  return ID3FID_NOFRAME;
}

bool TableReads(ID3_FrameID id) {
  return id != ID3FID_RECORDINGTIME &&
         std::any_of(std::begin(kReadFrames), std::end(kReadFrames), [id](const ReadFrame& frame) { return frame.id == id; });
}

bool PlainFrameId(const std::string& id) {
  return id.size() == 4 && std::all_of(id.begin(), id.end(), [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); });
}

// The text after `start` up to its first NUL; false when the body holds none but the NUL
// `terminated` asks for.
bool TextUpToNul(const uint8_t* body, size_t size, size_t start, std::string& text, size_t* end = nullptr) {
  if (start > size) return false;
  const uint8_t* from = body + start;
  const void* nul = std::memchr(from, 0, size - start);
  const size_t length = nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - from) : size - start;
  text.assign(reinterpret_cast<const char*>(from), length);
  if (end == nullptr) return true;
  if (nul == nullptr) return false;
  *end = start + length + 1;
  return true;
}

}  // namespace

// Only ISO-8859-1 text is read: UTF-16 and UTF-8 text the library holds in its own way.
FrameTable::Frame FrameTable::Read(ID3_FrameID id, const uint8_t* body, size_t size) {
  Frame frame;
  frame.id = id;
  if (id == ID3FID_NOFRAME || id == ID3FID_RECORDINGTIME || size == 0 || body[0] != kLatin1) return frame;
  if (id != ID3FID_COMMENT) {
    frame.readable = TextUpToNul(body, size, 1, frame.text);
    return frame;
  }
  std::string description;
  size_t textStart = 0;
  if (size < 1 + kLanguageSize || !TextUpToNul(body, size, 1 + kLanguageSize, description, &textStart)) return frame;
  frame.emptyDescription = description.empty();
  frame.readable = TextUpToNul(body, size, textStart, frame.text);
  return frame;
}

std::optional<FrameTable> FrameTable::Of(const Mp3Layout& layout, FileRegions& regions) {
  const tagreader::TagReport& report = layout.v2;
  const tagreader::TrailingTags& trailing = layout.trailing;
  // Of the irregularities, only the version's own note: an ID3v2.4 tag.
  const bool regular = std::all_of(report.anomalies.begin(), report.anomalies.end(), [](const tagreader::AnomalyRecord& anomaly) {
    return anomaly.kind == tagreader::Anomaly::Version24Tag;
  });
  if (!report.present || (report.major != 3 && report.major != 4) || !regular ||
      report.unsynchronised || report.extendedHeader || report.experimental || report.footer || report.compressed)
    return std::nullopt;
  if (trailing.hasId3v1 || trailing.hasLyrics3 || trailing.lyrics3Damaged || trailing.hasApe) return std::nullopt;
  FrameTable table;
  table.m_frames.reserve(report.frames.size());
  for (const tagreader::FrameInfo& info : report.frames) {
    if (!PlainFrameId(info.id) || info.rawFlags != 0 || info.extraHeaderSize != 0 || info.declaredSize == 0)
      return std::nullopt;
    const ID3_FrameID id = ReadFrameId(info.id);
    if (id == ID3FID_NOFRAME) {
      table.m_frames.push_back(Frame{});
      continue;
    }
    const uint64_t bodyOffset = info.fileOffset + info.headerSize;
    const uint8_t* body = regions.Held(bodyOffset, info.declaredSize);
    if (body == nullptr) return std::nullopt;
    table.m_frames.push_back(Read(id, body, info.declaredSize));
  }
  return table;
}

std::optional<std::optional<OleString>> FrameTable::ReadText(ID3_FrameID frameId, FrameSearch& search) const {
  auto holds = [this](auto&& test) { return std::any_of(m_frames.begin(), m_frames.end(), test); };
  auto unreadable = [](ID3_FrameID id) { return [id](const Frame& frame) { return frame.id == id && !frame.readable; }; };
  FrameSearch::IndexMatch matches;
  if (frameId == ID3FID_COMMENT) {
    // Every comment's description decides which comments the search looks at.
    if (holds(unreadable(ID3FID_COMMENT))) return std::nullopt;
    const bool plain = holds([](const Frame& frame) { return frame.id == ID3FID_COMMENT && frame.emptyDescription; });
    matches = [this, plain](size_t index) {
      return m_frames[index].id == ID3FID_COMMENT && (!plain || m_frames[index].emptyDescription);
    };
  } else {
    // A tag without a year frame reads its recording time, which the library's frames answer.
    if (frameId == ID3FID_YEAR && holds([](const Frame& frame) { return frame.id == ID3FID_RECORDINGTIME; }) &&
        !holds([](const Frame& frame) { return frame.id == ID3FID_YEAR; }))
      return std::nullopt;
    if (!TableReads(frameId)) return std::nullopt;
    matches = [this, frameId](size_t index) { return m_frames[index].id == frameId; };
  }
  const bool fromFirst = AllowedOncePerTag(frameId);
  const std::optional<size_t> found = search.Find(m_frames.size(), matches, fromFirst);
  if (!found) return std::optional<OleString>();
  const Frame& frame = m_frames[*found];
  if (!frame.readable) return std::nullopt;
  search.Found(*found);
  // An empty comment counts as none, as the library's frames read it.
  if (frame.id == ID3FID_COMMENT && frame.text.empty()) return std::optional<OleString>();
  return AnsiToWide(frame.text.c_str());
}
