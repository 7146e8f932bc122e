// The component library's object part: object roots, interface maps, plain, contained and
// aggregated objects, and the creators that make them with the module lock held for the
// object's life.
#pragma once
#include <climits>
#include <cstdint>
#include <cstring>
#include "atlbase.h"
#include "qbplatform.h"

// One interface-map entry: the IID and how to reach that interface from the object.
struct _ATL_INTMAP_ENTRY {
  const IID* piid;
  IUnknown* (*cast)(void* pThis);
};

namespace atl_detail {
// What a creator answers when allocating or constructing the object throws (called inside
// the handler): E_OUTOFMEMORY, traced with the creator and the reason (qbplatform.h).
inline HRESULT CreationFailed(const char* creator) noexcept {
  if (PlatformFailureTraceOn())
    PlatformTraceFailure(creator, "0x8007000E E_OUTOFMEMORY", PlatformCurrentExceptionReason());
  return E_OUTOFMEMORY;
}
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
  static HRESULT WINAPI InternalQueryInterface(void* pThis, const _ATL_INTMAP_ENTRY* entries, REFIID iid,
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

#define BEGIN_COM_MAP(x)                                   \
 public:                                                   \
  typedef x _ComMapClass;                                  \
  static const _ATL_INTMAP_ENTRY* _GetEntries() noexcept { \
    static const _ATL_INTMAP_ENTRY _entries[] = {
#define COM_INTERFACE_ENTRY_IID(iid, x) {&iid, &::atl_detail::CastTo<_ComMapClass, x>},
#define COM_INTERFACE_ENTRY2_IID(iid, x, x2) {&iid, &::atl_detail::CastVia<_ComMapClass, x, x2>},
#define END_COM_MAP()                                                     \
  { nullptr, nullptr }                                                    \
  }                                                                       \
  ;                                                                       \
  return _entries;                                                        \
  }                                                                       \
  HRESULT _InternalQueryInterface(REFIID iid, void** ppv) noexcept {      \
    return this->InternalQueryInterface(this, _GetEntries(), iid, ppv);   \
  }                                                                       \
  IUnknown* GetUnknown() noexcept { return _GetEntries()[0].cast(this); } \
  STDMETHOD(QueryInterface)(REFIID iid, void** ppv) = 0;                  \
  STDMETHOD_(ULONG, AddRef)() = 0;                                        \
  STDMETHOD_(ULONG, Release)() = 0;

// A plain object: counts its own references and holds one module lock while it lives.
template <class Base>
class CComObject : public Base {
 public:
  typedef Base _BaseClass;
  explicit CComObject(void* = nullptr) { AtlModuleLock(); }
  virtual ~CComObject() {
    this->m_dwRef = -(INT32_MAX / 2);
    this->FinalRelease();
    AtlModuleUnlock();
  }
  STDMETHOD_(ULONG, AddRef)() override { return this->InternalAddRef(); }
  STDMETHOD_(ULONG, Release)() override {
    ULONG count = this->InternalRelease();
    if (count == 0) delete this;
    return count;
  }
  STDMETHOD(QueryInterface)(REFIID iid, void** ppv) override { return this->_InternalQueryInterface(iid, ppv); }

  // Makes an object with reference count 0; E_OUTOFMEMORY when allocation or construction fails.
  static HRESULT WINAPI CreateInstance(CComObject<Base>** pp) noexcept {
    if (pp == nullptr) return E_POINTER;
    *pp = nullptr;
    CComObject<Base>* p = nullptr;
    try {
      p = new CComObject<Base>();
    } catch (...) {
      return atl_detail::CreationFailed("CComObject::CreateInstance");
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
  explicit CComAggObject(void* pv) : m_contained(pv) { AtlModuleLock(); }
  virtual ~CComAggObject() {
    m_dwRef = -(INT32_MAX / 2);
    m_contained.FinalRelease();
    AtlModuleUnlock();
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
  static HRESULT WINAPI CreateInstance(void* pv, REFIID riid, void** ppv) noexcept {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    T* p = nullptr;
    try {
      p = new T(pv);
    } catch (...) {
      return atl_detail::CreationFailed("CComCreator::CreateInstance");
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
  static HRESULT WINAPI CreateInstance(void* pv, REFIID riid, void** ppv) noexcept {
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

// ---- Late binding ----
// The type information of one dual interface, shared by every object of the module that
// offers it: loaded on first use from the registered type library (by LIBID and version,
// in the caller's locale) under the module critical section, released by the module's
// teardown. With it a cache of the member names (as the type information spells them) for
// the common one-name lookup. What is published is complete: the unlocked check reads it
// with acquire, the load stores it with release; a failed load stores nothing and the next
// call tries again.
class CComTypeInfoHolder {
 public:
  struct stringdispid {
    BSTR bstr;
    int nLen;
    DISPID id;
  };

  constexpr CComTypeInfoHolder(const GUID* pguid, const GUID* plibid, WORD wMajor, WORD wMinor) noexcept
      : m_pguid(pguid), m_plibid(plibid), m_wMajor(wMajor), m_wMinor(wMinor) {}

  // The type information, AddRef'd; the load's status (and null) when it cannot be had.
  HRESULT GetTI(LCID lcid, ITypeInfo** ppInfo) noexcept {
    if (ppInfo == nullptr) return E_POINTER;
    *ppInfo = nullptr;
    const Loaded* loaded = nullptr;
    HRESULT hr = Get(lcid, &loaded);
    if (FAILED(hr)) return hr;
    loaded->info->AddRef();
    *ppInfo = loaded->info;
    return S_OK;
  }

  HRESULT GetTypeInfo(UINT itinfo, LCID lcid, ITypeInfo** pptinfo) noexcept {
    if (itinfo != 0) {
      if (pptinfo != nullptr) *pptinfo = nullptr;
      return DISP_E_BADINDEX;
    }
    if (pptinfo == nullptr) return E_POINTER;
    return GetTI(lcid, pptinfo);
  }

  // One name: the cache, newest entry first, exact length and letter case. Otherwise, and
  // when the cache has no such name, the type information (any letter case, further names
  // as parameter positions).
  HRESULT GetIDsOfNames(REFIID, LPOLESTR* rgszNames, UINT cNames, LCID lcid, DISPID* rgdispid) noexcept {
    if (rgszNames == nullptr || rgdispid == nullptr) return E_POINTER;
    const Loaded* loaded = nullptr;
    HRESULT hr = Get(lcid, &loaded);
    if (FAILED(hr)) {
      for (UINT i = 0; i < cNames; ++i) rgdispid[i] = DISPID_UNKNOWN;
      return hr;
    }
    if (cNames == 1 && rgszNames[0] != nullptr) {
      const OLECHAR* name = rgszNames[0];
      const int length = lstrlenW(name);
      for (int i = loaded->count - 1; i >= 0; --i) {
        const stringdispid& entry = loaded->names[i];
        if (entry.nLen == length && std::memcmp(entry.bstr, name, size_t(length) * sizeof(OLECHAR)) == 0) {
          rgdispid[0] = entry.id;
          return S_OK;
        }
      }
    }
    return loaded->info->GetIDsOfNames(rgszNames, cNames, rgdispid);
  }

  // Through the type information, on the object's dual-interface pointer. The calling
  // thread's error record is cleared first, so an exception carries only what this call made.
  HRESULT Invoke(IDispatch* p, DISPID dispidMember, REFIID, LCID lcid, WORD wFlags, DISPPARAMS* pdispparams,
                 VARIANT* pvarResult, EXCEPINFO* pexcepinfo, UINT* puArgErr) noexcept {
    const Loaded* loaded = nullptr;
    HRESULT hr = Get(lcid, &loaded);
    if (FAILED(hr)) return hr;
    SetErrorInfo(0, nullptr);
    // Script engines ask for the enumerator as a method call (JScript's Enumerator) or as a
    // property get: both read the property.
    if (dispidMember == DISPID_NEWENUM && (wFlags & DISPATCH_METHOD)) wFlags |= DISPATCH_PROPERTYGET;
    return loaded->info->Invoke(p, dispidMember, wFlags, pdispparams, pvarResult, pexcepinfo, puArgErr);
  }

  // The name cache of `info`: one entry per member whose description and name could be
  // read, counted as they are filled (the count is the return value). A missing cache only
  // means that every lookup asks the type information. Free it with FreeNameCache.
  static int BuildNameCache(ITypeInfo* info, stringdispid** names) noexcept {
    *names = nullptr;
    TYPEATTR* attr = nullptr;
    if (FAILED(info->GetTypeAttr(&attr))) return 0;
    int funcs = attr->cFuncs;
    info->ReleaseTypeAttr(attr);
    if (funcs == 0) return 0;
    stringdispid* cache = new (std::nothrow) stringdispid[size_t(funcs)];
    if (cache == nullptr) return 0;
    int count = 0;
    for (int i = 0; i < funcs; ++i) {
      FUNCDESC* fd = nullptr;
      if (FAILED(info->GetFuncDesc(UINT(i), &fd))) continue;
      DISPID id = fd->memid;
      info->ReleaseFuncDesc(fd);
      BSTR name = nullptr;
      if (FAILED(info->GetDocumentation(id, &name, nullptr, nullptr, nullptr)) || name == nullptr) continue;
      stringdispid& entry = cache[count++];
      entry.bstr = name;
      entry.nLen = int(SysStringLen(name));
      entry.id = id;
    }
    *names = cache;
    return count;
  }
  static void FreeNameCache(stringdispid* names, int count) noexcept {
    for (int i = 0; i < count; ++i) SysFreeString(names[i].bstr);
    delete[] names;
  }

  const GUID* m_pguid;
  const GUID* m_plibid;
  WORD m_wMajor;
  WORD m_wMinor;

 private:
  struct Loaded {
    ITypeInfo* info;
    stringdispid* names;
    int count;
  };

  HRESULT Get(LCID lcid, const Loaded** out) noexcept {
    const Loaded* loaded = __atomic_load_n(&m_loaded, __ATOMIC_ACQUIRE);
    if (loaded == nullptr) {
      HRESULT hr = Load(lcid);
      if (FAILED(hr)) return hr;
      loaded = __atomic_load_n(&m_loaded, __ATOMIC_ACQUIRE);
    }
    *out = loaded;
    return S_OK;
  }

  HRESULT Load(LCID lcid) noexcept {
    // After the module's teardown nothing is loaded any more.
    CAtlModule* module = __atomic_load_n(&_pAtlModule, __ATOMIC_ACQUIRE);
    if (module == nullptr) return E_UNEXPECTED;
    module->m_csStaticDataInitAndTypeInfo.Lock();
    HRESULT hr = S_OK;
    if (__atomic_load_n(&m_loaded, __ATOMIC_ACQUIRE) == nullptr) {
      ITypeLib* lib = nullptr;
      hr = LoadRegTypeLib(*m_plibid, m_wMajor, m_wMinor, lcid, &lib);
      if (SUCCEEDED(hr)) {
        ITypeInfo* info = nullptr;
        hr = lib->GetTypeInfoOfGuid(*m_pguid, &info);
        if (SUCCEEDED(hr)) {
          Loaded* loaded = new (std::nothrow) Loaded{info, nullptr, 0};
          hr = loaded != nullptr ? module->AddTermFunc(Cleanup, reinterpret_cast<DWORD_PTR>(this)) : E_OUTOFMEMORY;
          if (SUCCEEDED(hr)) {
            loaded->count = BuildNameCache(info, &loaded->names);
            __atomic_store_n(&m_loaded, loaded, __ATOMIC_RELEASE);
          } else {
            delete loaded;
            info->Release();
          }
        }
        lib->Release();
      }
    }
    module->m_csStaticDataInitAndTypeInfo.Unlock();
    return hr;
  }

  static void CALLBACK Cleanup(DWORD_PTR dw) {
    CComTypeInfoHolder* holder = reinterpret_cast<CComTypeInfoHolder*>(dw);
    Loaded* loaded = __atomic_exchange_n(&holder->m_loaded, nullptr, __ATOMIC_ACQ_REL);
    if (loaded == nullptr) return;
    FreeNameCache(loaded->names, loaded->count);
    loaded->info->Release();
    delete loaded;
  }

  Loaded* m_loaded = nullptr;
};

// The dispatch half of a dual interface: late binding through the interface's type
// information, one holder per interface for the whole module.
template <class T, const IID* piid, const GUID* plibid, WORD wMajor = 1, WORD wMinor = 0,
          class tihclass = CComTypeInfoHolder>
class IDispatchImpl : public T {
 public:
  STDMETHOD(GetTypeInfoCount)(UINT* pctinfo) override {
    if (pctinfo == nullptr) return E_POINTER;
    *pctinfo = 1;
    return S_OK;
  }
  STDMETHOD(GetTypeInfo)(UINT itinfo, LCID lcid, ITypeInfo** pptinfo) override {
    return _tih.GetTypeInfo(itinfo, lcid, pptinfo);
  }
  STDMETHOD(GetIDsOfNames)(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid, DISPID* rgdispid) override {
    return _tih.GetIDsOfNames(riid, rgszNames, cNames, lcid, rgdispid);
  }
  STDMETHOD(Invoke)(DISPID dispidMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pdispparams,
                    VARIANT* pvarResult, EXCEPINFO* pexcepinfo, UINT* puArgErr) override {
    return _tih.Invoke(static_cast<IDispatch*>(static_cast<T*>(this)), dispidMember, riid, lcid, wFlags, pdispparams,
                       pvarResult, pexcepinfo, puArgErr);
  }

  static inline tihclass _tih{piid, plibid, wMajor, wMinor};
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
    if constexpr (requires(Base & b, void* v) { b.SetVoid(v); }) this->SetVoid(pv);
  }
  virtual ~CComObjectCached() {
    this->m_dwRef = -(INT32_MAX / 2);
    this->FinalRelease();
  }
  STDMETHOD_(ULONG, AddRef)() override {
    LONG count = InterlockedIncrement(&this->m_dwRef);
    if (count == 2) AtlModuleLock();
    return static_cast<ULONG>(count);
  }
  STDMETHOD_(ULONG, Release)() override {
    LONG count = InterlockedDecrement(&this->m_dwRef);
    if (count == 0)
      delete this;
    else if (count == 1)
      AtlModuleUnlock();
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
      AtlModuleLock();
    else
      AtlModuleUnlock();
    return S_OK;
  }
  void SetVoid(void* pv) noexcept { m_pfnCreateInstance = reinterpret_cast<_ATL_CREATORFUNC*>(pv); }

  _ATL_CREATORFUNC* m_pfnCreateInstance = nullptr;
};

// Object-map entries: OBJECT_ENTRY(CLSID_X, CX) for a creatable class, OBJECT_MAP_END() last.
#define OBJECT_ENTRY(clsid, class)                                                                                    \
  {                                                                                                                   \
    &clsid, &CComCreator<CComObjectCached<CComClassFactory>>::CreateInstance, &class ::_CreatorClass::CreateInstance, \
        nullptr                                                                                                       \
  }
#define OBJECT_MAP_END() \
  { nullptr, nullptr, nullptr, nullptr }
