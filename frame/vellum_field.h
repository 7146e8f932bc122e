// The field object: stands for one field of a frame object's library frame.
#pragma once
#include <atlcom.h>
#include <id3/tag.h>

#include <cstdint>

#include "Quenbrook_h.h"
#include "id3/frame_life.h"

class CVellumField : public CComObjectRootEx<CComSingleThreadModel>,
                     public CComCoClass<CVellumField, &CLSID_VellumField>,
                     public ISupportErrorInfo,
                     public IDispatchImpl<IVellumField, &IID_IVellumField, &LIBID_QuenbrookLib> {
 public:
  BEGIN_COM_MAP(CVellumField)
  COM_INTERFACE_ENTRY_IID(IID_IVellumField, IVellumField)
  COM_INTERFACE_ENTRY2_IID(IID_IDispatch, IDispatch, IVellumField)
  COM_INTERFACE_ENTRY_IID(IID_ISupportErrorInfo, ISupportErrorInfo)
  END_COM_MAP()

  STDMETHOD(InterfaceSupportsErrorInfo)(REFIID riid) override;

  STDMETHOD(get_Text)(LONG ItemNum, BSTR* pVal) override;
  STDMETHOD(put_Text)(LONG ItemNum, BSTR newVal) override;
  STDMETHOD(get_Long)(LONG* pVal) override;
  STDMETHOD(put_Long)(LONG newVal) override;
  STDMETHOD(Clear)() override;
  STDMETHOD(CopyDataToFile)(BSTR FileName) override;
  STDMETHOD(CopyDataFromFile)(BSTR FileName) override;
  STDMETHOD(get_NumTextItems)(LONG* pVal) override;
  STDMETHOD(get_Binary)(VARIANT* pVal) override;
  STDMETHOD(put_Binary)(VARIANT newVal) override;

  // Set once by CreateFieldObject.
  void Attach(IVellumFrame* owner, ID3_Frame& frame, ID3_Field* field, FrameLifeRef life, uint64_t generation) noexcept;

 private:
  // The library field, or a MemberFailure when there is none: host-created, its frame deleted,
  // or the frame's fields rebuilt since this object was made.
  ID3_Field& LiveField() const;

  // The field's library frame, live while the field is (a Text put may switch the frame's
  // text encoding).
  ID3_Frame* m_frame = nullptr;
  ID3_Field* m_field = nullptr;
  CComPtr<IVellumFrame> m_owner;
  FrameLifeRef m_life;
  uint64_t m_generation = 0;
};

// Makes a field object over a field of `owner`'s library frame `frame`, valid while the frame's
// life record is alive and at `generation`. The result carries no reference; the caller
// adds the one it hands out. Raises when the object cannot be made.
IVellumField* CreateFieldObject(IVellumFrame* owner, ID3_Frame& frame, ID3_Field* field, FrameLifeRef life,
                                uint64_t generation);
