// The component library's object part: object roots, interface maps, plain, contained and
// aggregated objects, and the creators that make them with the module lock held for the
// object's life.
#pragma once
#include <climits>
#include "atlbase.h"

// One interface-map entry: the IID and how to reach that interface from the object.
struct _ATL_INTMAP_ENTRY {
  const IID* piid;
  IUnknown* (*cast)(void* pThis);
};

namespace atl_detail {
template <class Object, class Interface>
IUnknown* CastTo(void* pThis) noexcept {
  return static_cast<Interface*>(static_cast<Object*>(pThis));
}
template <class Object, class Interface, class Via>
IUnknown* CastVia(void* pThis) noexcept {
  return static_cast<Interface*>(static_cast<Via*>(static_cast<Object*>(pThis)));
}
}  // namespace atl_detail

class CComObjectRootBase {
 public:
  HRESULT FinalConstruct() noexcept { return S_OK; }
  void FinalRelease() noexcept {}

  // The first entry answers IUnknown; every interface handed out carries one reference.
  static HRESULT InternalQueryInterface(void* pThis, const _ATL_INTMAP_ENTRY* entries, REFIID iid,
                                        void** ppv) noexcept {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualIID(iid, IID_IUnknown)) {
      IUnknown* unk = entries[0].cast(pThis);
      unk->AddRef();
      *ppv = unk;
      return S_OK;
    }
    for (const _ATL_INTMAP_ENTRY* e = entries; e->piid != nullptr; ++e) {
      if (IsEqualIID(iid, *e->piid)) {
        IUnknown* unk = e->cast(pThis);
        unk->AddRef();
        *ppv = unk;
        return S_OK;
      }
    }
    return E_NOINTERFACE;
  }

  ULONG OuterAddRef() noexcept { return m_pOuterUnknown->AddRef(); }
  ULONG OuterRelease() noexcept { return m_pOuterUnknown->Release(); }
  HRESULT OuterQueryInterface(REFIID iid, void** ppv) noexcept { return m_pOuterUnknown->QueryInterface(iid, ppv); }

  LONG m_dwRef = 0;
  IUnknown* m_pOuterUnknown = nullptr;
};

template <class ThreadModel>
class CComObjectRootEx : public CComObjectRootBase {
 public:
  typedef ThreadModel _ThreadModel;
  ULONG InternalAddRef() noexcept { return ThreadModel::Increment(&m_dwRef); }
  ULONG InternalRelease() noexcept { return ThreadModel::Decrement(&m_dwRef); }
};

#define BEGIN_COM_MAP(x)                                                  \
 public:                                                                  \
  typedef x _ComMapClass;                                                 \
  static const _ATL_INTMAP_ENTRY* _GetEntries() noexcept {                \
    static const _ATL_INTMAP_ENTRY _entries[] = {
#define COM_INTERFACE_ENTRY_IID(iid, x) {&iid, &::atl_detail::CastTo<_ComMapClass, x>},
#define COM_INTERFACE_ENTRY2_IID(iid, x, x2) {&iid, &::atl_detail::CastVia<_ComMapClass, x, x2>},
#define END_COM_MAP()                                                                       \
  {nullptr, nullptr}                                                                        \
  }                                                                                         \
  ;                                                                                         \
  return _entries;                                                                          \
  }                                                                                         \
  HRESULT _InternalQueryInterface(REFIID iid, void** ppv) noexcept {                        \
    return this->InternalQueryInterface(this, _GetEntries(), iid, ppv);                     \
  }                                                                                         \
  IUnknown* GetUnknown() noexcept { return _GetEntries()[0].cast(this); }                   \
  STDMETHOD(QueryInterface)(REFIID iid, void** ppv) = 0;                                    \
  STDMETHOD_(ULONG, AddRef)() = 0;                                                          \
  STDMETHOD_(ULONG, Release)() = 0;

// A plain object: counts its own references and holds one module lock while it lives.
template <class Base>
class CComObject : public Base {
 public:
  typedef Base _BaseClass;
  explicit CComObject(void* = nullptr) { _pAtlModule->Lock(); }
  virtual ~CComObject() {
    this->m_dwRef = -(INT32_MAX / 2);
    this->FinalRelease();
    _pAtlModule->Unlock();
  }
  STDMETHOD_(ULONG, AddRef)() override { return this->InternalAddRef(); }
  STDMETHOD_(ULONG, Release)() override {
    ULONG count = this->InternalRelease();
    if (count == 0) delete this;
    return count;
  }
  STDMETHOD(QueryInterface)(REFIID iid, void** ppv) override { return this->_InternalQueryInterface(iid, ppv); }

  // Makes an object with reference count 0; E_OUTOFMEMORY when allocation or construction fails.
  static HRESULT CreateInstance(CComObject<Base>** pp) noexcept {
    if (pp == nullptr) return E_POINTER;
    *pp = nullptr;
    CComObject<Base>* p = nullptr;
    try {
      p = new CComObject<Base>();
    } catch (...) {
      return E_OUTOFMEMORY;
    }
    HRESULT hr = p->FinalConstruct();
    if (FAILED(hr)) {
      delete p;
      return hr;
    }
    *pp = p;
    return S_OK;
  }
};

// The object inside an aggregate: every IUnknown call goes to the outer object.
template <class Base>
class CComContainedObject : public Base {
 public:
  typedef Base _BaseClass;
  explicit CComContainedObject(void* pv) { this->m_pOuterUnknown = static_cast<IUnknown*>(pv); }
  STDMETHOD_(ULONG, AddRef)() override { return this->OuterAddRef(); }
  STDMETHOD_(ULONG, Release)() override { return this->OuterRelease(); }
  STDMETHOD(QueryInterface)(REFIID iid, void** ppv) override { return this->OuterQueryInterface(iid, ppv); }
  IUnknown* GetControllingUnknown() noexcept { return this->m_pOuterUnknown; }
};

// An aggregate: its own IUnknown counts the references that decide its life and answers
// the contained object's interfaces.
template <class Contained>
class CComAggObject : public IUnknown, public CComObjectRootEx<CComSingleThreadModel> {
 public:
  explicit CComAggObject(void* pv) : m_contained(pv) { _pAtlModule->Lock(); }
  virtual ~CComAggObject() {
    m_dwRef = -(INT32_MAX / 2);
    m_contained.FinalRelease();
    _pAtlModule->Unlock();
  }
  HRESULT FinalConstruct() noexcept { return m_contained.FinalConstruct(); }
  STDMETHOD_(ULONG, AddRef)() override { return InternalAddRef(); }
  STDMETHOD_(ULONG, Release)() override {
    ULONG count = InternalRelease();
    if (count == 0) delete this;
    return count;
  }
  STDMETHOD(QueryInterface)(REFIID iid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualIID(iid, IID_IUnknown)) {
      *ppv = static_cast<IUnknown*>(this);
      AddRef();
      return S_OK;
    }
    return m_contained._InternalQueryInterface(iid, ppv);
  }

  CComContainedObject<Contained> m_contained;
};

// Creators: allocate, construct (module locked), final-construct and query for the IID;
// anything that fails destroys the new object again.
template <class T>
class CComCreator {
 public:
  static HRESULT CreateInstance(void* pv, REFIID riid, void** ppv) noexcept {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    T* p = nullptr;
    try {
      p = new T(pv);
    } catch (...) {
      return E_OUTOFMEMORY;
    }
    HRESULT hr = p->FinalConstruct();
    if (SUCCEEDED(hr)) hr = p->QueryInterface(riid, ppv);
    if (FAILED(hr)) delete p;
    return hr;
  }
};

template <class Plain, class Aggregated>
class CComCreator2 {
 public:
  static HRESULT CreateInstance(void* pv, REFIID riid, void** ppv) noexcept {
    return pv == nullptr ? Plain::CreateInstance(nullptr, riid, ppv) : Aggregated::CreateInstance(pv, riid, ppv);
  }
};

// A creatable class: its class ID and its creator (plain or aggregated).
template <class T, const CLSID* pclsid>
class CComCoClass {
 public:
  typedef CComCreator2<CComCreator<CComObject<T>>, CComCreator<CComAggObject<T>>> _CreatorClass;
  static const CLSID& GetObjectCLSID() noexcept { return *pclsid; }
};

// The dispatch half of a dual interface. Late binding through the type library is not
// available yet: the four operations answer E_NOTIMPL.
template <class T, const IID* piid, const GUID* plibid, WORD wMajor = 1, WORD wMinor = 0>
class IDispatchImpl : public T {
 public:
  STDMETHOD(GetTypeInfoCount)(UINT* pctinfo) override {
    if (pctinfo != nullptr) *pctinfo = 0;
    return E_NOTIMPL;
  }
  STDMETHOD(GetTypeInfo)(UINT, LCID, ITypeInfo** ppTInfo) override {
    if (ppTInfo != nullptr) *ppTInfo = nullptr;
    return E_NOTIMPL;
  }
  STDMETHOD(GetIDsOfNames)(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHOD(Invoke)(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }
};

// ---- Class objects ----
// A class object kept in the object map: the map's own reference does not lock the module,
// every further one does (locked when the count goes from 1 to 2, unlocked from 2 to 1).
// Counts atomically whatever the base's threading model, as hosts share class objects
// between threads.
template <class Base>
class CComObjectCached : public Base {
 public:
  typedef Base _BaseClass;
  explicit CComObjectCached(void* pv = nullptr) {
    if constexpr (requires(Base& b, void* v) { b.SetVoid(v); }) this->SetVoid(pv);
  }
  virtual ~CComObjectCached() {
    this->m_dwRef = -(INT32_MAX / 2);
    this->FinalRelease();
  }
  STDMETHOD_(ULONG, AddRef)() override {
    LONG count = InterlockedIncrement(&this->m_dwRef);
    if (count == 2) _pAtlModule->Lock();
    return static_cast<ULONG>(count);
  }
  STDMETHOD_(ULONG, Release)() override {
    LONG count = InterlockedDecrement(&this->m_dwRef);
    if (count == 0)
      delete this;
    else if (count == 1)
      _pAtlModule->Unlock();
    return static_cast<ULONG>(count);
  }
  STDMETHOD(QueryInterface)(REFIID iid, void** ppv) override { return this->_InternalQueryInterface(iid, ppv); }
};

// The class factory: makes instances through the creator it was given, plain or as the
// inner object of an aggregate (which must be asked for its IUnknown).
class CComClassFactory : public CComObjectRootEx<CComMultiThreadModel>, public IClassFactory {
 public:
  BEGIN_COM_MAP(CComClassFactory)
  COM_INTERFACE_ENTRY_IID(IID_IClassFactory, IClassFactory)
  END_COM_MAP()

  STDMETHOD(CreateInstance)(IUnknown* pUnkOuter, REFIID riid, void** ppvObj) override {
    if (ppvObj == nullptr) return E_POINTER;
    *ppvObj = nullptr;
    if (pUnkOuter != nullptr && !IsEqualIID(riid, IID_IUnknown)) return CLASS_E_NOAGGREGATION;
    if (m_pfnCreateInstance == nullptr) return E_UNEXPECTED;
    return m_pfnCreateInstance(pUnkOuter, riid, ppvObj);
  }
  STDMETHOD(LockServer)(BOOL fLock) override {
    if (fLock)
      _pAtlModule->Lock();
    else
      _pAtlModule->Unlock();
    return S_OK;
  }
  void SetVoid(void* pv) noexcept { m_pfnCreateInstance = reinterpret_cast<_ATL_CREATORFUNC*>(pv); }

  _ATL_CREATORFUNC* m_pfnCreateInstance = nullptr;
};

// Object-map entries: OBJECT_ENTRY(CLSID_X, CX) for a creatable class, OBJECT_MAP_END() last.
#define OBJECT_ENTRY(clsid, class)                                                               \
  {&clsid, &CComCreator<CComObjectCached<CComClassFactory>>::CreateInstance,                     \
   &class ::_CreatorClass::CreateInstance, nullptr}
#define OBJECT_MAP_END() {nullptr, nullptr, nullptr, nullptr}
