#include "tag/vellum_tag.h"

#include <cstdio>
#include <new>

#include "io/file_names.h"
#include "common/member_guard.h"
#include "common/text_conversion.h"
#include "id3/frame_definitions.h"
#include "frame/vellum_frame.h"
#include "id3/library_io.h"

CVellumTag::CVellumTag() : m_tag(std::make_unique<ID3_Tag>()) {}

CVellumTag::~CVellumTag() = default;

STDMETHODIMP CVellumTag::InterfaceSupportsErrorInfo(REFIID riid) {
  return IsEqualIID(riid, IID_IVellumTag) ? S_OK : S_FALSE;
}

FileFrames CVellumTag::RenderForFile() {
  return RenderFileFrames(*m_tag, [this](const ID3_Frame& frame) { return m_putMarks.count(&frame) > 0; });
}


IVellumFrame* CVellumTag::MakeFrameObject(ID3_Frame* frame) {
  return CreateFrameObject(this, frame, m_frameLives.Of(frame));
}

ID3_Frame* CVellumTag::AttachFrame(std::unique_ptr<ID3_Frame> frame) {
  m_tag->AttachFrame(frame.get());
  m_search.Reset();
  m_frameIndex.Appended(frame.get());
  return frame.release();
}

void CVellumTag::DeleteFrame(ID3_Frame* frame) {
  m_frameLives.Forget(frame);
  m_putMarks.erase(frame);
  m_frameIndex.Removed(frame);
  delete m_tag->RemoveFrame(frame);
  m_search.Reset();
}

STDMETHODIMP CVellumTag::Link(BSTR FileName) {
  if (FileName == nullptr) return E_INVALIDARG;
  return GuardedMember(kTagReport, [&] {
    AnsiTextBuffer<128> ansiName(FileName);
    m_linkedFileName = ansiName.Text();
    m_linkedNameExact = AnsiToWide(m_linkedFileName.c_str()) == std::u16string(FileName);
    m_linked = true;
    std::optional<std::string> path = NativeFileName(FileName);
    if (!path) {
      m_file.reset();
      return S_OK;
    }
    m_frameIndex.Invalidate();
    std::optional<LinkedFile> file =
        LinkFile(*m_tag, *path, [this](std::unique_ptr<ID3_Frame> frame) { AttachFrame(std::move(frame)); });
    m_search.Reset();
    if (file) {
      file->saved = TagStateDigest::OfTag(*m_tag, m_padding, m_unsync);
      m_kinds = file->kinds;
    }
    m_file = std::move(file);
    return S_OK;
  });
}

STDMETHODIMP CVellumTag::Clear() {
  return GuardedMember(kTagReport, [&] {
    m_frameLives.ForgetAll();
    m_putMarks.clear();
    m_tag->Clear();
    m_frameIndex.Cleared();
    m_search.Reset();
    m_padding = true;
    m_unsync = false;
    return S_OK;
  });
}

STDMETHODIMP CVellumTag::get_HasChanged(VARIANT_BOOL* pVal) {
  if (pVal == nullptr) return E_POINTER;
  *pVal = VARIANT_FALSE;
  return GuardedMember(kTagReport, [&] {
    // Rendered into the digest frame by frame: the tag is never held twice.
    if (TagStateDigest::OfTag(*m_tag, m_padding, m_unsync) != (m_file ? m_file->saved : TagStateDigest()))
      *pVal = VARIANT_TRUE;
    return S_OK;
  });
}

STDMETHODIMP CVellumTag::FindFrame(eID3FrameTypes FrameID, VARIANT_BOOL CreateNewIfNotFound, IVellumFrame** pVal) {
  if (pVal == nullptr) return E_POINTER;
  *pVal = nullptr;
  return GuardedMember(kTagReport, [&] {
    ID3_Frame* frame = m_search.NextWithId(*m_tag, FrameID);
    // The library cannot construct a frame it has no definition for: nothing is attached.
    if (frame == nullptr && CreateNewIfNotFound == VARIANT_TRUE && LibraryDefinesFrame(FrameID))
      frame = AttachFrame(std::make_unique<ID3_Frame>(static_cast<ID3_FrameID>(FrameID)));
    if (frame != nullptr) {
      *pVal = MakeFrameObject(frame);
      (*pVal)->AddRef();
    }
    return S_OK;
  });
}

STDMETHODIMP CVellumTag::get_Count(LONG* pVal) {
  if (pVal == nullptr) return E_POINTER;
  *pVal = 0;
  return GuardedMember(kTagReport, [&] {
    *pVal = static_cast<LONG>(m_tag->NumFrames());
    return S_OK;
  });
}

STDMETHODIMP CVellumTag::get_Item(LONG FrameNum, IVellumFrame** pVal) {
  if (pVal == nullptr) return E_POINTER;
  *pVal = nullptr;
  return GuardedMember(kTagReport, [&] {
    if (ID3_Frame* frame = m_frameIndex.At(*m_tag, FrameNum)) {
      *pVal = MakeFrameObject(frame);
      (*pVal)->AddRef();
    }
    return S_OK;
  });
}

// The kinds of tag the server recorded for the linked file when it last read or wrote it.
HRESULT CVellumTag::AnswerTagKind(bool TagKinds::*kind, VARIANT_BOOL* pVal) {
  if (pVal == nullptr) return E_POINTER;
  *pVal = m_kinds.*kind ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

STDMETHODIMP CVellumTag::get_HasV1Tag(VARIANT_BOOL* pVal) { return AnswerTagKind(&TagKinds::v1, pVal); }
STDMETHODIMP CVellumTag::get_HasV2Tag(VARIANT_BOOL* pVal) { return AnswerTagKind(&TagKinds::v2, pVal); }
// Only the Lyrics3 bit: a file whose only lyrics tag is a Lyrics3 v2.00 tag answers false.
STDMETHODIMP CVellumTag::get_HasLyrics(VARIANT_BOOL* pVal) { return AnswerTagKind(&TagKinds::lyrics, pVal); }

STDMETHODIMP CVellumTag::put_Padding(VARIANT_BOOL newVal) {
  return GuardedMember(kTagReport, [&] {
    m_padding = newVal == VARIANT_TRUE;
    m_tag->SetPadding(m_padding);
    return S_OK;
  });
}

STDMETHODIMP CVellumTag::put_UnSync(VARIANT_BOOL newVal) {
  return GuardedMember(kTagReport, [&] {
    m_unsync = newVal == VARIANT_TRUE;
    m_tag->SetUnsync(m_unsync);
    return S_OK;
  });
}

// No failure report: the only failure is exhausted memory, answered without a record.
STDMETHODIMP CVellumTag::get_VersionString(BSTR* pVal) {
  if (pVal == nullptr) return E_POINTER;
  *pVal = nullptr;
  try {
    char text[1024];
    std::snprintf(text, sizeof text, "vellum %d.%d.%d Compiled %s %s", 3, 8, 3, __DATE__, __TIME__);
    *pVal = AllocBstr(AnsiToWide(text));
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

STDMETHODIMP CVellumTag::RemoveFrame(eID3FrameTypes FrameID) {
  return GuardedMember(kTagReport, [&] {
    ID3_Frame* frame = m_search.NextWithId(*m_tag, FrameID);
    if (frame == nullptr) return E_POINTER;
    DeleteFrame(frame);
    return S_OK;
  });
}

STDMETHODIMP CVellumTag::RemoveFrameByNum(LONG FrameNum) {
  return GuardedMember(kTagReport, [&] {
    ID3_Frame* frame = m_frameIndex.At(*m_tag, FrameNum);
    if (frame == nullptr) return E_POINTER;
    DeleteFrame(frame);
    return S_OK;
  });
}
