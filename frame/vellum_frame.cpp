/*
 * Exposes one library frame to automation hosts. Each member that touches the frame runs under
 * GuardedMember and reaches it through LiveFrame, which raises once the shared life record says
 * the frame is gone. Field objects made here share that record and remember its fieldGeneration,
 * so raising the number cuts them off when the fields are rebuilt.
 */
#include "frame/vellum_frame.h"

#include <new>

#include "common/member_guard.h"
#include "common/text_conversion.h"
#include "id3/ansi_text.h"
#include "id3/defined_frames.h"
#include "id3/tag_document.h"
#include "frame/vellum_field.h"

IVellumFrame* CreateFrameObject(IVellumTag* owner, const TagDocument& document, ID3_Frame* frame, FrameLifeRef life) {
  CComObject<CVellumFrame>* object = nullptr;
  // CreateInstance leaves the reference count at zero, which is why get_Field adds a reference to
  // the similar object it hands out.
  if (FAILED(CComObject<CVellumFrame>::CreateInstance(&object))) throw std::bad_alloc();
  object->Attach(owner, document, frame, std::move(life));
  return object;
}

void CVellumFrame::Attach(IVellumTag* owner, const TagDocument& document, ID3_Frame* frame,
                          FrameLifeRef life) noexcept {
  m_owner = owner;
  m_document = &document;
  m_frame = frame;
  m_life = std::move(life);
}

ID3_Frame& CVellumFrame::LiveFrame() const {
  // The life record is checked before the frame pointer is used, because the pointer itself does
  // not change when the library frame is deleted.
  if (m_frame == nullptr || !m_life || !m_life->alive)
    throw MemberFailure("a frame object without a live library frame");
  return *m_frame;
}

STDMETHODIMP CVellumFrame::InterfaceSupportsErrorInfo(REFIID riid) {
  return IsEqualIID(riid, IID_IVellumFrame) || IsEqualIID(riid, IID_IVellumFrame2) ? S_OK : S_FALSE;
}

// The field ID goes to the library unchanged: values it has no slot for raise its range
// error, which becomes the frame's failure report.
STDMETHODIMP CVellumFrame::get_Field(eID3FieldTypes FieldType, IVellumField** pVal) {
  if (pVal == nullptr) return E_POINTER;
  *pVal = nullptr;
  return GuardedMember(kFrameReport, [&] {
    ID3_Frame& frame = LiveFrame();
    ID3_Field* field = frame.GetField(static_cast<ID3_FieldID>(FieldType));
    // A frame without this field is no failure: the host gets S_OK and a null object.
    if (field == nullptr) return S_OK;
    // The field object holds this one as its owner, and this one holds the tag, so both outlive a
    // host's release of them.
    IVellumField* object = CreateFieldObject(this, frame, field, m_life, m_life->fieldGeneration);
    object->AddRef();
    *pVal = object;
    return S_OK;
  });
}

STDMETHODIMP CVellumFrame::Clear() {
  return GuardedMember(kFrameReport, [&] {
    ID3_Frame& frame = LiveFrame();
    // Raised before the clearing, so older field objects are already stale even if ClearFrame
    // raises midway. One made at generation 3 finds 4 here and raises MemberFailure instead of
    // using its old pointer.
    ++m_life->fieldGeneration;
    ClearFrame(frame);
    return S_OK;
  });
}

STDMETHODIMP CVellumFrame::get_ID(eID3FrameTypes* pVal) {
  if (pVal == nullptr) return E_POINTER;
  *pVal = ID3_NOFRAME;
  return GuardedMember(kFrameReport, [&] {
    *pVal = static_cast<eID3FrameTypes>(FrameIdOf(LiveFrame()));
    return S_OK;
  });
}

// The fields are rebuilt whenever the new ID differs from the frame's. An ID neither the
// library nor the server defines would crash the library, and a frame the library read
// cannot become one the server defines: such a value is refused and nothing changes.
STDMETHODIMP CVellumFrame::put_ID(eID3FrameTypes newVal) {
  return GuardedMember(kFrameReport, [&] {
    switch (SetFrameId(LiveFrame(), newVal)) {
      case IdChange::Refused: return E_INVALIDARG;
      // Only a rebuild makes field objects stale; with Kept, those already handed out go on
      // working.
      case IdChange::Rebuilt: ++m_life->fieldGeneration; break;
      case IdChange::Kept: break;
    }
    return S_OK;
  });
}

STDMETHODIMP CVellumFrame::get_FrameName(BSTR* pVal) {
  if (pVal == nullptr) return E_POINTER;
  *pVal = nullptr;
  return GuardedMember(kFrameReport, [&] {
    const char* description = FrameNameOf(LiveFrame());
    *pVal = description != nullptr ? AllocBstr(AnsiToWide(description)) : SysAllocString(OLESTR("Unknown Frame"));
    return S_OK;
  });
}

STDMETHODIMP CVellumFrame::get_Compressed(VARIANT_BOOL* pVal) {
  if (pVal == nullptr) return E_POINTER;
  *pVal = VARIANT_FALSE;
  return GuardedMember(kFrameReport, [&] {
    *pVal = LiveFrame().GetCompression() ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  });
}

STDMETHODIMP CVellumFrame::put_Compressed(VARIANT_BOOL newVal) {
  return GuardedMember(kFrameReport, [&] {
    // Only VARIANT_TRUE, which is -1, turns compression on; any other value, 1 included, turns it
    // off.
    LiveFrame().SetCompression(newVal == VARIANT_TRUE);
    return S_OK;
  });
}

STDMETHODIMP CVellumFrame::get_TextID(BSTR* pVal) {
  if (pVal == nullptr) return E_POINTER;
  *pVal = nullptr;
  return GuardedMember(kFrameReport, [&] {
    // LiveFrame must come first: on a host-created object m_document is null, and this raises
    // before it is used.
    const ID3_Frame& frame = LiveFrame();
    *pVal = AllocBstr(AnsiToWide(m_document->TextIdOf(frame).c_str()));
    return S_OK;
  });
}
