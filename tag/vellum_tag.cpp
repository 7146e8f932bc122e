#include "tag/vellum_tag.h"

#include <qbplatform.h>
#include <cstdio>
#include <new>

#include "io/file_names.h"
#include "common/error_report.h"
#include "common/member_guard.h"
#include "common/text_conversion.h"
#include "id3/ansi_text.h"
#include "id3/defined_frames.h"
#include "frame/vellum_frame.h"
#include "id3/library_io.h"

CVellumTag::CVellumTag() = default;

CVellumTag::~CVellumTag() = default;

STDMETHODIMP CVellumTag::InterfaceSupportsErrorInfo(REFIID riid) {
  return IsEqualIID(riid, IID_IVellumTag) || IsEqualIID(riid, IID_IVellumTag2) ? S_OK : S_FALSE;
}

IVellumFrame* CVellumTag::MakeFrameObject(ID3_Frame* frame) {
  return CreateFrameObject(this, m_document, frame, m_document.LifeOf(frame));
}

STDMETHODIMP CVellumTag::Link(BSTR FileName) {
  if (FileName == nullptr) return E_INVALIDARG;
  return GuardedMember(kTagReport, [&] {
    AnsiTextBuffer<128> ansiName(FileName);
    m_linkedFileName = ansiName.Text();
    m_linkedNameExact = AnsiToWide(m_linkedFileName.c_str()) == OleString(FileName);
    std::optional<std::string> path = NativeFileName(FileName);
    if (path)
      m_tagFile.Link(*path);
    else
      m_tagFile.LinkNameWithoutPath();
    // Linking answers S_OK whether or not the file could be read, as documented; a file not
    // read leaves its reason in the thread's error record, and one read leaves none.
    if (const std::optional<std::string>& failure = m_tagFile.LinkFailure())
      return ReportError(*kTagReport.clsid, failure->c_str(), *kTagReport.iid, S_OK);
    SetErrorInfo(0, nullptr);
    return S_OK;
  });
}

// Whether the last Link read its file: a Link answers S_OK when it reads nothing.
STDMETHODIMP CVellumTag::get_Linked(VARIANT_BOOL* pVal) {
  if (pVal == nullptr) return E_POINTER;
  *pVal = m_tagFile.File().has_value() ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

STDMETHODIMP CVellumTag::Clear() {
  return GuardedMember(kTagReport, [&] {
    m_document.Clear();
    return S_OK;
  });
}

STDMETHODIMP CVellumTag::get_HasChanged(VARIANT_BOOL* pVal) {
  if (pVal == nullptr) return E_POINTER;
  *pVal = VARIANT_FALSE;
  return GuardedMember(kTagReport, [&] {
    if (m_tagFile.HasChanged()) *pVal = VARIANT_TRUE;
    return S_OK;
  });
}

STDMETHODIMP CVellumTag::FindFrame(eID3FrameTypes FrameID, VARIANT_BOOL CreateNewIfNotFound, IVellumFrame** pVal) {
  if (pVal == nullptr) return E_POINTER;
  *pVal = nullptr;
  return GuardedMember(kTagReport, [&] {
    ID3_Frame* frame = m_document.NextWithId(FrameID);
    // The library cannot construct a frame it has no definition for: nothing is attached.
    if (frame == nullptr && CreateNewIfNotFound == VARIANT_TRUE && DefinesFrame(FrameID))
      frame = m_document.Attach(NewFrame(FrameID));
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
    *pVal = static_cast<LONG>(m_document.FrameCount());
    return S_OK;
  });
}

STDMETHODIMP CVellumTag::get_Item(LONG FrameNum, IVellumFrame** pVal) {
  if (pVal == nullptr) return E_POINTER;
  *pVal = nullptr;
  return GuardedMember(kTagReport, [&] {
    // A number without a frame is no failure here: the caller gets S_OK and null, whereas
    // RemoveFrameByNum answers E_POINTER.
    if (ID3_Frame* frame = m_document.At(FrameNum)) {
      *pVal = MakeFrameObject(frame);
      (*pVal)->AddRef();
    }
    return S_OK;
  });
}

// The kinds of tag the server recorded for the linked file when it last read or wrote it.
HRESULT CVellumTag::AnswerTagKind(bool TagKinds::*kind, VARIANT_BOOL* pVal) {
  if (pVal == nullptr) return E_POINTER;
  *pVal = m_tagFile.Kinds().*kind ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

STDMETHODIMP CVellumTag::get_HasV1Tag(VARIANT_BOOL* pVal) { return AnswerTagKind(&TagKinds::v1, pVal); }
STDMETHODIMP CVellumTag::get_HasV2Tag(VARIANT_BOOL* pVal) { return AnswerTagKind(&TagKinds::v2, pVal); }
// Only the Lyrics3 bit: a file whose only lyrics tag is a Lyrics3 v2.00 tag answers false.
STDMETHODIMP CVellumTag::get_HasLyrics(VARIANT_BOOL* pVal) { return AnswerTagKind(&TagKinds::lyrics, pVal); }

STDMETHODIMP CVellumTag::put_Padding(VARIANT_BOOL newVal) {
  return GuardedMember(kTagReport, [&] {
    // Only VARIANT_TRUE (-1) switches padding on; a VARIANT_BOOL holding 1 switches it off.
    m_document.SetPadding(newVal == VARIANT_TRUE);
    return S_OK;
  });
}

STDMETHODIMP CVellumTag::put_UnSync(VARIANT_BOOL newVal) {
  return GuardedMember(kTagReport, [&] {
    m_document.SetUnsync(newVal == VARIANT_TRUE);
    return S_OK;
  });
}

// No failure report: the only failure is exhausted memory, answered without a record.
STDMETHODIMP CVellumTag::get_VersionString(BSTR* pVal) {
  if (pVal == nullptr) return E_POINTER;
  *pVal = nullptr;
  try {
    char text[1024];
    // The date and time are those of this source file's compilation, not of the whole module's
    // build.
    std::snprintf(text, sizeof text, "vellum %d.%d.%d Compiled %s %s", 3, 8, 3, __DATE__, __TIME__);
    *pVal = AllocBstr(AnsiToWide(text));
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

STDMETHODIMP CVellumTag::RemoveFrame(eID3FrameTypes FrameID) {
  return GuardedMember(kTagReport, [&] {
    ID3_Frame* frame = m_document.NextWithId(FrameID);
    // Returned rather than thrown, so this failure makes no error record; a late-binding caller
    // sees an exception with empty texts.
    if (frame == nullptr) return E_POINTER;
    m_document.Delete(frame);
    return S_OK;
  });
}

STDMETHODIMP CVellumTag::RemoveFrameByNum(LONG FrameNum) {
  return GuardedMember(kTagReport, [&] {
    ID3_Frame* frame = m_document.At(FrameNum);
    if (frame == nullptr) return E_POINTER;
    m_document.Delete(frame);
    return S_OK;
  });
}
