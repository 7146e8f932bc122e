#include "id3/frame_table.h"

#include "id3/library_frame_extent.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string_view>

#include "id3/ansi_text.h"
#include "id3/frame_walk.h"
#include "id3/library_text.h"
#include "id3/utf8_text.h"
#include "id3/text_frames.h"

namespace {
constexpr uint8_t kLatin1 = 0;
constexpr uint8_t kUtf16 = 1;
constexpr uint8_t kUtf8 = 3;
constexpr size_t kLanguageSize = 3;
// The description of the comment the library makes of an ID3v1 record's.
constexpr std::string_view kId3v1Comment = "ID3v1 Comment";
// A MusicMatch tag ends in a footer of 48 bytes that begins with its signature.
constexpr size_t kMusicMatchFooterSize = 48;
constexpr std::string_view kMusicMatchSignature = "Brava Software Inc.";

struct ReadFrame {
  const char* textId;
  ID3_FrameID id;
};
// The frames the text properties read (the recording time for the year of a tag without a
// year frame), by the four characters of ID3v2.3 and ID3v2.4.
constexpr ReadFrame kReadFrames[] = {
    {"TIT2", ID3FID_TITLE},         {"TALB", ID3FID_ALBUM},    {"TPE1", ID3FID_LEADARTIST},  {"TPE2", ID3FID_BAND},
    {"TPE3", ID3FID_CONDUCTOR},     {"TCOM", ID3FID_COMPOSER}, {"COMM", ID3FID_COMMENT},     {"TYER", ID3FID_YEAR},
    {"TDRC", ID3FID_RECORDINGTIME}, {"TRCK", ID3FID_TRACKNUM}, {"TCON", ID3FID_CONTENTTYPE},
};

ID3_FrameID ReadFrameId(const std::string& textId) {
  for (const ReadFrame& frame : kReadFrames)
    if (textId == frame.textId) return frame.id;
  return ID3FID_NOFRAME;
}

bool TableReads(ID3_FrameID id) {
  return id != ID3FID_RECORDINGTIME && std::any_of(std::begin(kReadFrames), std::end(kReadFrames),
                                                   [id](const ReadFrame& frame) { return frame.id == id; });
}

bool PlainFrameId(const std::string& id) {
  return id.size() == 4 &&
         std::all_of(id.begin(), id.end(), [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); });
}

// Where the string at `start` ends (its first NUL of `unit` bytes, `unit` aligned), or
// nullopt when it runs to the end.
std::optional<size_t> StringEnd(const uint8_t* body, size_t size, size_t start, size_t unit) {
  for (size_t at = start; at + unit <= size; at += unit)
    if (body[at] == 0 && (unit == 1 || body[at + 1] == 0)) return at;
  return std::nullopt;
}

// The UTF-16 text of a field as the library gives it (ReadUnicodeField): the order of its
// units from a leading byte-order mark, which it drops (big-endian without one), an odd
// last byte left out, and text that then begins with U+FFFE swapped unit by unit.
OleString LibraryUnicode(const uint8_t* data, size_t size) {
  bool little = false;
  size_t at = 0;
  if (size >= 2 && ((data[0] == 0xFF && data[1] == 0xFE) || (data[0] == 0xFE && data[1] == 0xFF))) {
    little = data[0] == 0xFF;
    at = 2;
  }
  OleString text;
  text.reserve((size - at) / 2);
  for (; at + 1 < size; at += 2)
    text.push_back(little ? static_cast<OLECHAR>(data[at] | (data[at + 1] << 8))
                          : static_cast<OLECHAR>((data[at] << 8) | data[at + 1]));
  return text;
}

void SwapIfReversed(OleString& text) {
  if (text.empty() || text[0] != 0xFFFE) return;
  for (OLECHAR& unit : text) unit = static_cast<OLECHAR>(((unit & 0xFF) << 8) | (unit >> 8));
}

// The first item of the text of `size` bytes at `data` in `encoding`, as the library's frame
// gives it; nullopt for an encoding the table does not read.
std::optional<OleString> FirstItem(uint8_t encoding, const uint8_t* data, size_t size) {
  if (encoding == kUtf16) {
    OleString text = LibraryUnicode(data, size);
    SwapIfReversed(text);
    return TextItem(text, 1);
  }
  if (encoding == kUtf8) {
    // Re-encoded as UTF-16 for the library (id3/tag_repair.h), one string to its NUL.
    const void* nul = std::memchr(data, 0, size);
    OleString text = Utf8ToWide(data, nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - data) : size);
    SwapIfReversed(text);
    return TextItem(text, 1);
  }
  return std::nullopt;
}
// Whether the file may end in a MusicMatch tag (before its ID3v1 record), whose frames the
// library's parse adds: the footer's signature, or bytes that cannot be read. The regions
// hold them from then on, where the library's parse looks for the tag.
bool MayHoldMusicMatchTag(const Mp3Layout& layout, FileRegions& regions) {
  const uint64_t end = layout.trailing.audioEnd;
  if (end < layout.V2End() + kMusicMatchFooterSize) return false;
  const uint64_t start = end - kMusicMatchFooterSize;
  const uint8_t* footer =
      regions.Hold(start, kMusicMatchFooterSize) ? regions.Held(start, kMusicMatchFooterSize) : nullptr;
  return footer == nullptr || std::memcmp(footer, kMusicMatchSignature.data(), kMusicMatchSignature.size()) == 0;
}
}  // namespace

FrameTable::Frame FrameTable::Read(ID3_FrameID id, const uint8_t* body, size_t size, int major) {
  Frame frame;
  frame.id = id;
  if (id == ID3FID_NOFRAME || size == 0) return frame;
  const uint8_t encoding = body[0];
  // UTF-8 reaches the library re-encoded only from an ID3v2.4 tag; UTF-16BE is left to it.
  if (encoding != kLatin1 && encoding != kUtf16 && !(encoding == kUtf8 && major == 4)) return frame;
  size_t textStart = 1;
  if (id == ID3FID_COMMENT) {
    const size_t descriptionStart = 1 + kLanguageSize;
    const size_t unit = encoding == kUtf16 ? 2 : 1;
    const std::optional<size_t> end =
        size >= descriptionStart ? StringEnd(body, size, descriptionStart, unit) : std::nullopt;
    if (!end) return frame;
    const uint8_t* description = body + descriptionStart;
    const size_t length = *end - descriptionStart;
    frame.id3v1Description =
        encoding == kLatin1 && std::string_view(reinterpret_cast<const char*>(description), length) == kId3v1Comment;
    frame.emptyDescription = encoding == kUtf16  ? LibraryUnicode(description, length).empty()
                             : encoding == kUtf8 ? Utf8ToWide(description, length).empty()
                                                 : length == 0;
    textStart = *end + unit;
    // A comment's text without a mark of its own: which order the library reads it in is
    // left to it.
    if (encoding == kUtf16 && !(size >= textStart + 2 && (body[textStart] == 0xFF || body[textStart] == 0xFE)))
      return frame;
  }
  const uint8_t* text = body + std::min(textStart, size);
  const size_t length = size - std::min(textStart, size);
  if (encoding == kLatin1) {
    const void* nul = std::memchr(text, 0, length);
    frame.bytes.assign(reinterpret_cast<const char*>(text),
                       nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - text) : length);
    frame.eightBit = true;
    frame.readable = true;
    return frame;
  }
  std::optional<OleString> item = FirstItem(encoding, text, length);
  // An empty comment may reach the library as 8-bit text, which counts as no comment: left to it.
  if (!item || (id == ID3FID_COMMENT && item->empty())) return frame;
  frame.text = std::move(*item);
  frame.readable = true;
  return frame;
}

bool FrameTable::HoldsKindOf(ID3_FrameID id) const {
  auto holds = [this](auto&& test) { return std::any_of(m_frames.begin(), m_frames.end(), test); };
  switch (id) {
    case ID3FID_YEAR:
      return holds([](const Frame& frame) { return frame.id == ID3FID_YEAR || frame.id == ID3FID_RECORDINGTIME; });
    case ID3FID_LEADARTIST:
      return holds([](const Frame& frame) {
        return frame.id == ID3FID_LEADARTIST || frame.id == ID3FID_BAND || frame.id == ID3FID_CONDUCTOR ||
               frame.id == ID3FID_COMPOSER;
      });
    case ID3FID_COMMENT:
      // Only the library's own comment of a record stands for the record's.
      return holds([](const Frame& frame) { return frame.id == ID3FID_COMMENT && frame.id3v1Description; });
    default: return holds([id](const Frame& frame) { return frame.id == id; });
  }
}

void FrameTable::AddId3v1Frames(ID3_Tag& id3v1) {
  std::vector<Frame> additions;
  LibraryIterator frames = IterateFrames(id3v1);
  while (const ID3_Frame* frame = frames->GetNext()) {
    if (HoldsKindOf(frame->GetID())) continue;
    Frame added;
    added.id = frame->GetID();
    added.readable = true;
    added.emptyDescription = added.id == ID3FID_COMMENT && HasEmptyDescription(*frame);
    added.id3v1 = frame;
    additions.push_back(std::move(added));
  }
  m_frames.insert(m_frames.end(), additions.begin(), additions.end());
}

namespace {
// A text frame of one of the four encodings (not TXXX, whose description is a list's first
// item): the library keeps it whatever its text, as the table reads text frames.
bool PlainTextFrame(const std::string& id, const uint8_t* body, size_t size) {
  return id.size() == 4 && id[0] == 'T' && id != "TXXX" && size >= 1 && body[0] <= 3;
}
}  // namespace

std::optional<FrameTable> FrameTable::Of(const Mp3Layout& layout, FileRegions& regions, ID3_Tag* id3v1) {
  const tagreader::TagReport& report = layout.v2;
  const tagreader::TrailingTags& trailing = layout.trailing;
  // Of the irregularities, only the version's own note: an ID3v2.4 tag.
  const bool regular = std::all_of(
      report.anomalies.begin(), report.anomalies.end(),
      [](const tagreader::AnomalyRecord& anomaly) { return anomaly.kind == tagreader::Anomaly::Version24Tag; });
  if (!report.present || (report.major != 3 && report.major != 4) || !regular || report.unsynchronised ||
      report.extendedHeader || report.experimental || report.footer || report.compressed)
    return std::nullopt;
  if (trailing.hasLyrics3 || trailing.lyrics3Damaged || trailing.hasApe || trailing.hasId3v1 != (id3v1 != nullptr) ||
      (trailing.hasId3v1 && layout.V2End() >= trailing.id3v1Offset))
    return std::nullopt;
  if (MayHoldMusicMatchTag(layout, regions)) return std::nullopt;
  FrameTable table;
  table.m_frames.reserve(report.frames.size());
  for (const tagreader::FrameInfo& info : report.frames) {
    if (!PlainFrameId(info.id) || info.rawFlags != 0 || info.extraHeaderSize != 0 || info.declaredSize == 0)
      return std::nullopt;
    const ID3_FrameID id = ReadFrameId(info.id);
    const uint64_t bodyOffset = info.fileOffset + info.headerSize;
    const uint8_t* body = regions.Held(bodyOffset, info.declaredSize);
    if (body == nullptr) return std::nullopt;
    Frame frame = id == ID3FID_NOFRAME ? Frame{} : Read(id, body, info.declaredSize, report.major);
    // The count is the library's only for frames it is known to keep: those it reads whole
    // (id3/library_frame_extent.h) and those the table read as the library holds them. A
    // frame the library may drop (a list it cannot parse, say) leaves the tag to the library.
    const size_t size = static_cast<size_t>(info.declaredSize);
    if (!frame.readable && !PlainTextFrame(info.id, body, size) &&
        !LibraryReadsWhole(info.id, body, size, report.major == 4))
      return std::nullopt;
    table.m_frames.push_back(std::move(frame));
  }
  if (id3v1 != nullptr) table.AddId3v1Frames(*id3v1);
  return table;
}

std::optional<std::optional<OleString>> FrameTable::ReadText(ID3_FrameID frameId, FrameSearch& search) const {
  auto holds = [this](auto&& test) { return std::any_of(m_frames.begin(), m_frames.end(), test); };
  auto unreadable = [](ID3_FrameID id) {
    return [id](const Frame& frame) { return frame.id == id && !frame.readable; };
  };
  FrameSearch::IndexMatch matches;
  if (frameId == ID3FID_COMMENT) {
    // Every comment's description decides which comments the search looks at.
    if (holds(unreadable(ID3FID_COMMENT))) return std::nullopt;
    const bool plain = holds([](const Frame& frame) { return frame.id == ID3FID_COMMENT && frame.emptyDescription; });
    matches = [this, plain](size_t index) {
      return m_frames[index].id == ID3FID_COMMENT && (!plain || m_frames[index].emptyDescription);
    };
  } else if (frameId == ID3FID_YEAR) {
    // The year frames of a tag that holds one, else its recording times.
    const bool years = holds([](const Frame& frame) { return frame.id == ID3FID_YEAR; });
    const ID3_FrameID read = years ? ID3FID_YEAR : ID3FID_RECORDINGTIME;
    matches = [this, read](size_t index) { return m_frames[index].id == read; };
  } else {
    if (!TableReads(frameId)) return std::nullopt;
    matches = [this, frameId](size_t index) { return m_frames[index].id == frameId; };
  }
  const bool fromFirst = AllowedOncePerTag(frameId);
  const std::optional<size_t> found = search.Find(m_frames.size(), matches, fromFirst);
  if (!found) return std::optional<OleString>();
  const Frame& frame = m_frames[*found];
  if (!frame.readable) return std::nullopt;
  search.Found(*found);
  if (frame.id3v1 != nullptr) return FrameText(*frame.id3v1);
  if (frame.id == ID3FID_RECORDINGTIME) {
    // Its year: the timestamp up to the first '-' or 'T'; 8-bit text as ISO-8859-1.
    OleString time = frame.text;
    if (frame.eightBit)
      for (char byte : frame.bytes) time.push_back(static_cast<OLECHAR>(static_cast<unsigned char>(byte)));
    const size_t end = time.find_first_of(OLESTR("-T"));
    return std::optional<OleString>(end == OleString::npos ? time : time.substr(0, end));
  }
  if (!frame.eightBit) return std::optional<OleString>(frame.text);
  // An empty 8-bit comment counts as none, as the library's frames read it.
  if (frame.id == ID3FID_COMMENT && frame.bytes.empty()) return std::optional<OleString>();
  return AnsiToWide(frame.bytes.c_str());
}
