// The frame enumerator behind a tag's _NewEnum: walks the tag's frames in order, reading
// the tag live through its own Count and Item on every call, so frames attached or removed
// after the enumerator was made are seen by the next call.
#pragma once
#include <atlcom.h>

#include "Quenbrook_h.h"

// `CEnumFields` is the documented name; despite it, the enumerator hands out frames.
class CEnumFields : public CComObjectRootEx<CComSingleThreadModel>, public IEnumVARIANT {
 public:
  BEGIN_COM_MAP(CEnumFields)
  COM_INTERFACE_ENTRY_IID(IID_IEnumVARIANT, IEnumVARIANT)
  END_COM_MAP()

  STDMETHOD(Next)(ULONG celt, VARIANT* rgVar, ULONG* pCeltFetched) override;
  STDMETHOD(Skip)(ULONG celt) override;
  STDMETHOD(Reset)() override;
  STDMETHOD(Clone)(IEnumVARIANT** ppEnum) override;

  // Set once by CreateFrameEnumerator.
  void Attach(IVellumTag* tag, ULONG position) noexcept;

 private:
  CComPtr<IVellumTag> m_tag;
  // The index of the next frame Next hands out; may lie past the end after removals.
  ULONG m_position = 0;
};

// Makes an enumerator over `tag` whose next frame is the one at `position`, holding a
// counted reference to the tag. Answers E_OUTOFMEMORY when it cannot be made.
HRESULT CreateFrameEnumerator(IVellumTag* tag, ULONG position, IEnumVARIANT** ppEnum) noexcept;
