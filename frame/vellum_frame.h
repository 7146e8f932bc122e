// The frame object: stands for one frame of a tag's library tag.
#pragma once
#include <atlcom.h>
#include <id3/tag.h>

#include "Quenbrook_h.h"
#include "id3/frame_life.h"

class TagDocument;

class CVellumFrame : public CComObjectRootEx<CComSingleThreadModel>,
                     public CComCoClass<CVellumFrame, &CLSID_VellumFrame>,
                     public ISupportErrorInfo,
                     public IDispatchImpl<IVellumFrame2, &IID_IVellumFrame2, &LIBID_QuenbrookLib> {
 public:
  // IVellumFrame2 extends the documented IVellumFrame: both answer the same object, and
  // IDispatch answers by IVellumFrame2's type information, the documented members included.
  BEGIN_COM_MAP(CVellumFrame)
  COM_INTERFACE_ENTRY_IID(IID_IVellumFrame, IVellumFrame)
  COM_INTERFACE_ENTRY_IID(IID_IVellumFrame2, IVellumFrame2)
  COM_INTERFACE_ENTRY2_IID(IID_IDispatch, IDispatch, IVellumFrame2)
  COM_INTERFACE_ENTRY_IID(IID_ISupportErrorInfo, ISupportErrorInfo)
  END_COM_MAP()

  STDMETHOD(InterfaceSupportsErrorInfo)(REFIID riid) override;

  STDMETHOD(get_Field)(eID3FieldTypes FieldType, IVellumField** pVal) override;
  STDMETHOD(Clear)() override;
  STDMETHOD(get_ID)(eID3FrameTypes* pVal) override;
  STDMETHOD(put_ID)(eID3FrameTypes newVal) override;
  STDMETHOD(get_FrameName)(BSTR* pVal) override;
  STDMETHOD(get_Compressed)(VARIANT_BOOL* pVal) override;
  STDMETHOD(put_Compressed)(VARIANT_BOOL newVal) override;

  // IVellumFrame2
  STDMETHOD(get_TextID)(BSTR* pVal) override;

  // Set once by CreateFrameObject.
  void Attach(IVellumTag* owner, const TagDocument& document, ID3_Frame* frame, FrameLifeRef life) noexcept;

 private:
  // The library frame, or a MemberFailure when there is none (host-created or deleted).
  ID3_Frame& LiveFrame() const;

  ID3_Frame* m_frame = nullptr;
  CComPtr<IVellumTag> m_owner;
  // The owner's document, which lives as long as the owner this object holds.
  const TagDocument* m_document = nullptr;
  FrameLifeRef m_life;
};

// Makes a frame object over a library frame of `owner`'s tag. The result carries no
// reference; the caller adds the one it hands out. Raises when the object cannot be made.
IVellumFrame* CreateFrameObject(IVellumTag* owner, const TagDocument& document, ID3_Frame* frame, FrameLifeRef life);
