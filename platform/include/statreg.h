// The component library's registrar class, CRegObject: an IRegistrar its owner keeps
// (on the stack or as a member), over the platform's registrar.
#pragma once
#include "atliface.h"
#include "qbplatform.h"

// Hands registration work to a platform registrar kept in m_registrar with one reference.
// FinalConstruct makes that registrar and FinalRelease gives it up; while m_registrar is null, the
// forwarding methods answer E_UNEXPECTED. Replacements go straight to the inner registrar, so they
// have to be added after FinalConstruct and before the script that uses them is run.
class CRegObject : public IRegistrar {
 public:
  CRegObject() noexcept = default;
  ~CRegObject() { FinalRelease(); }
  // A copy would hold the same m_registrar without a reference of its own, and the two destructors
  // would release it twice.
  CRegObject(const CRegObject&) = delete;
  CRegObject& operator=(const CRegObject&) = delete;

  // Call once before anything else; perUser sends HKCR blocks to the user's classes.
  HRESULT FinalConstruct(bool perUser = false) noexcept {
    // A repeated call gives up the earlier registrar first, which would otherwise leak when
    // m_registrar is overwritten.
    FinalRelease();
    return PlatformCreateRegistrar(perUser ? PLATFORM_REGISTRAR_PER_USER : 0, &m_registrar);
  }
  void FinalRelease() noexcept {
    if (m_registrar) m_registrar->Release();
    // Cleared so that the destructor, or a second call, finds nothing left to release.
    m_registrar = nullptr;
  }

  // Owned by whoever holds it: the counts are not kept.
  STDMETHOD(QueryInterface)(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    *ppv =
        (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IRegistrar)) ? static_cast<IRegistrar*>(this) : nullptr;
    // An unsupported riid has set *ppv to null by now, so the caller is not left with a stale
    // pointer.
    return *ppv ? S_OK : E_NOINTERFACE;
  }
  // The constant answer means Release never destroys the object: a pointer got from QueryInterface
  // is good only while the owner keeps this object alive.
  STDMETHOD_(ULONG, AddRef)() override { return 1; }
  STDMETHOD_(ULONG, Release)() override { return 1; }

  STDMETHOD(AddReplacement)(LPCOLESTR key, LPCOLESTR item) override {
    return m_registrar ? m_registrar->AddReplacement(key, item) : E_UNEXPECTED;
  }
  STDMETHOD(ClearReplacements)() override { return m_registrar ? m_registrar->ClearReplacements() : E_UNEXPECTED; }
  STDMETHOD(ResourceRegisterSz)(LPCOLESTR resFileName, LPCOLESTR szID, LPCOLESTR szType) override {
    return m_registrar ? m_registrar->ResourceRegisterSz(resFileName, szID, szType) : E_UNEXPECTED;
  }
  STDMETHOD(ResourceUnregisterSz)(LPCOLESTR resFileName, LPCOLESTR szID, LPCOLESTR szType) override {
    return m_registrar ? m_registrar->ResourceUnregisterSz(resFileName, szID, szType) : E_UNEXPECTED;
  }
  STDMETHOD(FileRegister)(LPCOLESTR fileName) override {
    return m_registrar ? m_registrar->FileRegister(fileName) : E_UNEXPECTED;
  }
  STDMETHOD(FileUnregister)(LPCOLESTR fileName) override {
    return m_registrar ? m_registrar->FileUnregister(fileName) : E_UNEXPECTED;
  }
  STDMETHOD(StringRegister)(LPCOLESTR data) override {
    return m_registrar ? m_registrar->StringRegister(data) : E_UNEXPECTED;
  }
  STDMETHOD(StringUnregister)(LPCOLESTR data) override {
    return m_registrar ? m_registrar->StringUnregister(data) : E_UNEXPECTED;
  }
  STDMETHOD(ResourceRegister)(LPCOLESTR resFileName, UINT nID, LPCOLESTR szType) override {
    return m_registrar ? m_registrar->ResourceRegister(resFileName, nID, szType) : E_UNEXPECTED;
  }
  STDMETHOD(ResourceUnregister)(LPCOLESTR resFileName, UINT nID, LPCOLESTR szType) override {
    return m_registrar ? m_registrar->ResourceUnregister(resFileName, nID, szType) : E_UNEXPECTED;
  }

 private:
  IRegistrar* m_registrar = nullptr;
};
