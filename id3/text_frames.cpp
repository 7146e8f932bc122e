#include "id3/text_frames.h"

#include <array>
#include <string>

#include "id3/ansi_text.h"
#include "id3/frame_definitions.h"
#include "id3/library_text.h"
#include "id3/recording_time.h"

namespace {
// Encodings 0 to 4 are read; 4 is the further 8-bit encoding of some versions of the
// library.
constexpr int kLastEightBitEncoding = 4;
constexpr char kDefaultLanguage[] = "eng";
constexpr DocumentFailure kNotStored = DocumentFailure::Failure("the tag library did not store the text");
}  // namespace

std::optional<OleString> FrameText(const ID3_Frame& frame) {
  if (IsRecordingTime(frame)) return RecordingYear(frame);
  const ID3_Field* field = frame.GetField(ID3FN_TEXT);
  if (field == nullptr) return std::nullopt;
  int encoding = field->GetEncoding();
  if (encoding == ID3TE_UTF16 || encoding == ID3TE_UTF16BE) return TextItem(ReadUnicodeField(*field), 1);
  if (encoding < 0 || encoding > kLastEightBitEncoding) return std::nullopt;
  // The conversion stops at the first NUL: the first item.
  std::string text = ReadAnsiField(*field);
  if (text.c_str()[0] == '\0' && frame.GetID() == ID3FID_COMMENT) return std::nullopt;
  return AnsiToWide(text.c_str());
}

namespace {
// The language code of the frame a comment replaces, when it is one: three characters, no
// NUL among them (earlier versions wrote three NULs).
std::string LanguageOf(const ID3_Frame* replaced) {
  const ID3_Field* field = replaced ? replaced->GetField(ID3FN_LANGUAGE) : nullptr;
  std::string language = field ? ReadAnsiField(*field) : std::string();
  return language.size() == 3 && language.find('\0') == std::string::npos ? language : kDefaultLanguage;
}
}  // namespace

DocumentResult<std::unique_ptr<ID3_Frame>> NewUnicodeTextFrame(ID3_FrameID id, const OleString& text,
                                                               const ID3_Frame* replaced) {
  auto frame = std::make_unique<ID3_Frame>(id);
  ID3_Field* encoding = frame->GetField(ID3FN_TEXTENC);
  ID3_Field* textField = frame->GetField(ID3FN_TEXT);
  if (encoding == nullptr || textField == nullptr)
    return DocumentFailure::Failure("a text frame without the expected field");
  encoding->Set(static_cast<uint32>(ID3TE_UTF16));
  if (id == ID3FID_COMMENT) {
    ID3_Field* language = frame->GetField(ID3FN_LANGUAGE);
    ID3_Field* description = frame->GetField(ID3FN_DESCRIPTION);
    if (language == nullptr || description == nullptr)
      return DocumentFailure::Failure("a text frame without the expected field");
    language->Set(LanguageOf(replaced).c_str());
    // The description follows the frame's encoding when the tag is rendered: made UTF-16
    // (still empty), the library has nothing to convert.
    if (!WriteUnicodeField(*description, OleString())) return kNotStored;
  }
  if (!WriteUnicodeField(*textField, text)) return kNotStored;
  return frame;
}

bool HasEmptyDescription(const ID3_Frame& frame) {
  const ID3_Field* description = frame.GetField(ID3FN_DESCRIPTION);
  if (description == nullptr) return true;
  int encoding = description->GetEncoding();
  if (encoding == ID3TE_UTF16 || encoding == ID3TE_UTF16BE) return ReadUnicodeField(*description).empty();
  return ReadAnsiField(*description).empty();
}

// Told by the library's four-character IDs, once: a get or put asks for every search.
bool AllowedOncePerTag(ID3_FrameID id) {
  static const std::array<bool, ID3FID_LASTFRAMEID> once = [] {
    std::array<bool, ID3FID_LASTFRAMEID> table{};
    for (long candidate = ID3FID_NOFRAME + 1; candidate < ID3FID_LASTFRAMEID; ++candidate) {
      if (candidate == ID3FID_USERTEXT || !LibraryDefinesFrame(candidate)) continue;
      const ID3_Frame frame(static_cast<ID3_FrameID>(candidate));
      const char* textId = frame.GetTextID();
      table[static_cast<size_t>(candidate)] = textId != nullptr && textId[0] == 'T';
    }
    return table;
  }();
  return id > ID3FID_NOFRAME && id < ID3FID_LASTFRAMEID && once[static_cast<size_t>(id)];
}
