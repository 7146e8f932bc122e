#include "tag/frame_text.h"

#include <qbplatform.h>

#include "id3/library_text.h"
#include "common/member_guard.h"
#include "common/text_conversion.h"
#include "id3/frame_order.h"
#include "id3/frame_walk.h"
#include "id3/recording_time.h"
#include "tag/vellum_tag.h"

namespace {
constexpr OLECHAR kByteOrderMark = 0xFEFF;
// Encodings 0 to 4 are read; 4 is the further 8-bit encoding of some versions of the
// library.
constexpr int kLastEightBitEncoding = 4;
constexpr char kDefaultLanguage[] = "eng";

ID3_Field& FieldOf(ID3_Frame& frame, ID3_FieldID id) {
  ID3_Field* field = frame.GetField(id);
  if (field == nullptr) throw MemberFailure("a text frame without the expected field");
  return *field;
}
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

std::unique_ptr<ID3_Frame> NewUnicodeTextFrame(ID3_FrameID id, const OleString& text,
                                               const ID3_Frame* replaced) {
  auto frame = std::make_unique<ID3_Frame>(id);
  FieldOf(*frame, ID3FN_TEXTENC).Set(static_cast<uint32>(ID3TE_UTF16));
  if (id == ID3FID_COMMENT) {
    FieldOf(*frame, ID3FN_LANGUAGE).Set(LanguageOf(replaced).c_str());
    // The description follows the frame's encoding when the tag is rendered: made UTF-16
    // (still empty), the library has nothing to convert.
    if (!WriteUnicodeField(FieldOf(*frame, ID3FN_DESCRIPTION), OleString()))
      throw MemberFailure("the tag library did not store the text");
  }
  if (!WriteUnicodeField(FieldOf(*frame, ID3FN_TEXT), text))
    throw MemberFailure("the tag library did not store the text");
  return frame;
}

bool HasEmptyDescription(const ID3_Frame& frame) {
  const ID3_Field* description = frame.GetField(ID3FN_DESCRIPTION);
  if (description == nullptr) return true;
  int encoding = description->GetEncoding();
  if (encoding == ID3TE_UTF16 || encoding == ID3TE_UTF16BE) return ReadUnicodeField(*description).empty();
  return ReadAnsiField(*description).empty();
}

FrameSearch::Match CVellumTag::TextFrames(ID3_FrameID frameId) {
  if (frameId == ID3FID_YEAR) return YearFrames(m_document.Tag());
  if (frameId != ID3FID_COMMENT)
    return [frameId](ID3_Frame& frame) { return frame.GetID() == frameId; };
  // Comments with a description (iTunNORM, iTunSMPB, a described note) are passed over
  // while the tag has a plain one.
  bool plain = false;
  LibraryIterator frames = IterateFrames(m_document.Tag());
  while (ID3_Frame* frame = frames->GetNext())
    if (frame->GetID() == ID3FID_COMMENT && HasEmptyDescription(*frame)) plain = true;
  return [plain](ID3_Frame& frame) {
    return frame.GetID() == ID3FID_COMMENT && (!plain || HasEmptyDescription(frame));
  };
}

HRESULT CVellumTag::GetFrameText(ID3_FrameID frameId, std::optional<OleString>& text) {
  text.reset();
  return GuardedMember(kTagReport, [&] {
    if (ID3_Frame* frame = m_document.Next(TextFrames(frameId))) text = FrameText(*frame);
    return S_OK;
  });
}

HRESULT CVellumTag::FirstFrameText(std::span<const ID3_FrameID> searches, BSTR* pVal) {
  std::optional<OleString> first, text;
  HRESULT failure = S_OK;
  for (ID3_FrameID id : searches) {
    HRESULT hr = GetFrameText(id, text);
    if (FAILED(hr)) {
      failure = hr;
      continue;
    }
    // An empty text is a text and ends the search.
    if (text) {
      first = std::move(text);
      break;
    }
  }
  if (!first && FAILED(failure)) return failure;
  return TextResult(first, pVal);
}

HRESULT CVellumTag::TextResult(const std::optional<OleString>& text, BSTR* pVal) {
  *pVal = AllocBstr(text);
  if (text && *pVal == nullptr) return ReportError(CLSID_VellumTag, "Out of memory", IID_IVellumTag, E_OUTOFMEMORY);
  return S_OK;
}

HRESULT CVellumTag::SetFrameText(ID3_FrameID frameId, const OLECHAR* text) {
  return GuardedMember(kTagReport, [&] {
    // The new frame is complete before anything is removed: a failure changes nothing.
    OleString stored(1, kByteOrderMark);
    if (text != nullptr) stored.append(text, static_cast<size_t>(lstrlenW(text)));
    return ReplaceFrame(
        frameId, [&](const ID3_Frame* old) { return NewUnicodeTextFrame(frameId, stored, old); }, true);
  });
}

HRESULT CVellumTag::ReplaceFrame(ID3_FrameID frameId, const FrameBuild& build, bool putMark) {
  ID3_Frame* old = m_document.Next(TextFrames(frameId));
  m_document.Replace(old, build(old), putMark);
  return m_deferSaves ? S_OK : WriteLinkedTag();
}
