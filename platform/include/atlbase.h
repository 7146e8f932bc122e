// The component library's base part: threading models, the module with its lock count and
// teardown callbacks, and the smart types CComPtr and CComBSTR. Header-only: every module
// that includes it has its own module object (_pAtlModule), as with the documented library.
#pragma once
#include <new>
#include <utility>
#include "ole2.h"

#define ATLASSERT(expr) ((void)0)

class CComSingleThreadModel {
 public:
  static ULONG Increment(LONG* p) noexcept { return static_cast<ULONG>(++(*p)); }
  static ULONG Decrement(LONG* p) noexcept { return static_cast<ULONG>(--(*p)); }
};

class CComMultiThreadModel {
 public:
  static ULONG Increment(LONG* p) noexcept { return static_cast<ULONG>(InterlockedIncrement(p)); }
  static ULONG Decrement(LONG* p) noexcept { return static_cast<ULONG>(InterlockedDecrement(p)); }
};

// A critical section that may fail to initialise (Init answers the failure).
class CComCriticalSection {
 public:
  CComCriticalSection() noexcept : m_sec{} {}
  HRESULT Init() noexcept {
    return InitializeCriticalSectionAndSpinCount(&m_sec, 0) ? S_OK : HRESULT_FROM_WIN32(GetLastError());
  }
  HRESULT Term() noexcept {
    DeleteCriticalSection(&m_sec);
    return S_OK;
  }
  HRESULT Lock() noexcept {
    EnterCriticalSection(&m_sec);
    return S_OK;
  }
  HRESULT Unlock() noexcept {
    LeaveCriticalSection(&m_sec);
    return S_OK;
  }

 private:
  CRITICAL_SECTION m_sec;
};

typedef void(CALLBACK _ATL_TERMFUNC)(DWORD_PTR dw);

// The module: lock count, teardown callbacks (run newest first at teardown) and the module
// critical section that guards them.
class CAtlModule;
inline CAtlModule* _pAtlModule = nullptr;

class CAtlModule {
 public:
  CAtlModule() noexcept {
    if (SUCCEEDED(m_csStaticDataInitAndTypeInfo.Init()))
      m_initialized = true;
    else
      m_initFailed = true;
    __atomic_store_n(&_pAtlModule, this, __ATOMIC_RELEASE);
  }
  virtual ~CAtlModule() { Term(); }

  // Runs the teardown callbacks, newest first, and frees the critical section.
  void Term() noexcept {
    if (!m_initialized) return;
    while (m_termFuncs != nullptr) {
      TermNode* node = m_termFuncs;
      m_termFuncs = node->next;
      node->func(node->arg);
      delete node;
    }
    m_csStaticDataInitAndTypeInfo.Term();
    m_initialized = false;
    CAtlModule* self = this;
    __atomic_compare_exchange_n(&_pAtlModule, &self, nullptr, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE);
  }

  virtual LONG Lock() noexcept { return InterlockedIncrement(&m_nLockCnt); }
  virtual LONG Unlock() noexcept { return InterlockedDecrement(&m_nLockCnt); }
  virtual LONG GetLockCount() noexcept { return __atomic_load_n(&m_nLockCnt, __ATOMIC_SEQ_CST); }

  HRESULT AddTermFunc(_ATL_TERMFUNC* func, DWORD_PTR arg) noexcept {
    TermNode* node = new (std::nothrow) TermNode{func, arg, nullptr};
    if (node == nullptr) return E_OUTOFMEMORY;
    m_csStaticDataInitAndTypeInfo.Lock();
    node->next = m_termFuncs;
    m_termFuncs = node;
    m_csStaticDataInitAndTypeInfo.Unlock();
    return S_OK;
  }

  bool IsInitialized() const noexcept { return m_initialized; }
  bool InitializationFailed() const noexcept { return m_initFailed; }

  CComCriticalSection m_csStaticDataInitAndTypeInfo;

 private:
  struct TermNode {
    _ATL_TERMFUNC* func;
    DWORD_PTR arg;
    TermNode* next;
  };
  LONG m_nLockCnt = 0;
  TermNode* m_termFuncs = nullptr;
  bool m_initialized = false;
  bool m_initFailed = false;
};

// The module lock an object or a class object takes and gives back. An object that outlives
// the module's teardown (a host that still holds it when the process ends) finds no module
// and locks nothing: the count is no longer read by anyone.
inline void AtlModuleLock() noexcept {
  if (CAtlModule* module = __atomic_load_n(&_pAtlModule, __ATOMIC_ACQUIRE)) module->Lock();
}
inline void AtlModuleUnlock() noexcept {
  if (CAtlModule* module = __atomic_load_n(&_pAtlModule, __ATOMIC_ACQUIRE)) module->Unlock();
}

// The base module: the module's own instance handle, which is also its resource handle
// (the string table of error messages). Null while the server's objects are linked into a
// program directly.
class CAtlBaseModule {
 public:
  HINSTANCE GetModuleInstance() const noexcept { return m_hInst; }
  HINSTANCE GetResourceInstance() const noexcept { return m_hInstResource; }
  void SetModuleInstance(HINSTANCE instance) noexcept { m_hInst = m_hInstResource = instance; }

 private:
  HINSTANCE m_hInst = nullptr;
  HINSTANCE m_hInstResource = nullptr;
};
inline CAtlBaseModule _AtlBaseModule;

// Counted interface pointer.
template <class T>
class CComPtr {
 public:
  CComPtr() noexcept = default;
  CComPtr(T* p) noexcept : p(p) {
    if (p) p->AddRef();
  }
  CComPtr(const CComPtr& other) noexcept : CComPtr(other.p) {}
  CComPtr(CComPtr&& other) noexcept : p(other.p) { other.p = nullptr; }
  ~CComPtr() { Release(); }
  CComPtr& operator=(const CComPtr& other) noexcept {
    CComPtr copy(other);
    std::swap(p, copy.p);
    return *this;
  }
  CComPtr& operator=(CComPtr&& other) noexcept {
    std::swap(p, other.p);
    return *this;
  }
  void Release() noexcept {
    T* old = p;
    p = nullptr;
    if (old) old->Release();
  }
  void Attach(T* other) noexcept {
    Release();
    p = other;
  }
  T* Detach() noexcept { return std::exchange(p, nullptr); }
  T** operator&() noexcept { return &p; }
  T* operator->() const noexcept { return p; }
  operator T*() const noexcept { return p; }
  template <class Q>
  HRESULT QueryInterface(REFIID iid, Q** pp) const noexcept {
    return p->QueryInterface(iid, reinterpret_cast<void**>(pp));
  }

  T* p = nullptr;
};

// Owned BSTR.
class CComBSTR {
 public:
  CComBSTR() noexcept = default;
  explicit CComBSTR(LPCOLESTR text) noexcept : m_str(text ? SysAllocString(text) : nullptr) {}
  CComBSTR(const CComBSTR& other) noexcept
      : m_str(other.m_str ? SysAllocStringLen(other.m_str, SysStringLen(other.m_str)) : nullptr) {}
  CComBSTR(CComBSTR&& other) noexcept : m_str(std::exchange(other.m_str, nullptr)) {}
  ~CComBSTR() { SysFreeString(m_str); }
  CComBSTR& operator=(CComBSTR other) noexcept {
    std::swap(m_str, other.m_str);
    return *this;
  }
  BSTR* operator&() noexcept { return &m_str; }
  operator BSTR() const noexcept { return m_str; }
  unsigned int Length() const noexcept { return SysStringLen(m_str); }
  void Empty() noexcept {
    SysFreeString(m_str);
    m_str = nullptr;
  }
  void Attach(BSTR s) noexcept {
    SysFreeString(m_str);
    m_str = s;
  }
  BSTR Detach() noexcept { return std::exchange(m_str, nullptr); }

  BSTR m_str = nullptr;
};

// ---- The class-object registry and the DLL module ----
// One object-map entry per creatable class: its class ID, the creator of its class object
// (called with the instance creator as its first argument), the creator of its instances
// (the class's _CreatorClass) and the class object, made on first request and cached.
typedef HRESULT(WINAPI _ATL_CREATORFUNC)(void* pv, REFIID riid, LPVOID* ppv);

struct _ATL_OBJMAP_ENTRY {
  const CLSID* pclsid;
  _ATL_CREATORFUNC* pfnGetClassObject;
  _ATL_CREATORFUNC* pfnCreateInstance;
  IUnknown* pCF;
};

// The class-object registry: the object map with the critical section that guards making
// its class objects. Term releases the cached class objects.
class CAtlComModule {
 public:
  explicit CAtlComModule(_ATL_OBJMAP_ENTRY* objectMap) noexcept : m_pObjMap(objectMap) {
    m_initialized = SUCCEEDED(m_csObjMap.Init());
  }
  ~CAtlComModule() { Term(); }
  CAtlComModule(const CAtlComModule&) = delete;
  CAtlComModule& operator=(const CAtlComModule&) = delete;

  void Term() noexcept {
    if (!m_initialized) return;
    for (_ATL_OBJMAP_ENTRY* e = m_pObjMap; e != nullptr && e->pclsid != nullptr; ++e) {
      IUnknown* cf = __atomic_exchange_n(&e->pCF, nullptr, __ATOMIC_ACQ_REL);
      if (cf != nullptr) cf->Release();
    }
    m_csObjMap.Term();
    m_initialized = false;
  }

  // The class object of `rclsid`, made at most once even under concurrent first requests:
  // looked at, then looked at again inside the critical section before it is made. The
  // interface is asked for outside the critical section.
  HRESULT GetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) noexcept {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (!m_initialized) return E_UNEXPECTED;
    for (_ATL_OBJMAP_ENTRY* e = m_pObjMap; e != nullptr && e->pclsid != nullptr; ++e) {
      if (!IsEqualCLSID(rclsid, *e->pclsid)) continue;
      IUnknown* cf = __atomic_load_n(&e->pCF, __ATOMIC_ACQUIRE);
      if (cf == nullptr) {
        HRESULT hr = S_OK;
        m_csObjMap.Lock();
        cf = __atomic_load_n(&e->pCF, __ATOMIC_ACQUIRE);
        if (cf == nullptr) {
          hr = e->pfnGetClassObject(reinterpret_cast<void*>(e->pfnCreateInstance), IID_IUnknown,
                                    reinterpret_cast<void**>(&cf));
          if (SUCCEEDED(hr)) __atomic_store_n(&e->pCF, cf, __ATOMIC_RELEASE);
        }
        m_csObjMap.Unlock();
        if (FAILED(hr)) return hr;
      }
      return cf->QueryInterface(riid, ppv);
    }
    return CLASS_E_CLASSNOTAVAILABLE;
  }

  bool IsInitialized() const noexcept { return m_initialized; }

  CComCriticalSection m_csObjMap;
  _ATL_OBJMAP_ENTRY* m_pObjMap;

 private:
  bool m_initialized = false;
};

// Each server module defines its registry, next to its module object.
extern CAtlComModule _AtlComModule;

// The module of a server, parameterised by its own class.
template <class T>
class CAtlModuleT : public CAtlModule {};

// The module of an in-process server: what its exported entry points do.
template <class T>
class CAtlDllModuleT : public CAtlModuleT<T> {
 public:
  // The cached class objects first, while the module they unlock is still there (a host
  // may hold one at exit), then the teardown callbacks, newest first.
  ~CAtlDllModuleT() {
    _AtlComModule.Term();
    this->Term();
  }

  // Refuses the load when a critical section could not be initialised. The teardown runs
  // when the module is detached: a runtime may detach every module before the static
  // destructors run, and the class objects must be released while what they call is there.
  BOOL DllMain(DWORD dwReason, LPVOID) noexcept {
    if (dwReason == DLL_PROCESS_ATTACH) {
      if (this->InitializationFailed() || !_AtlComModule.IsInitialized()) return FALSE;
    } else if (dwReason == DLL_PROCESS_DETACH) {
      _AtlComModule.Term();
      this->Term();
    }
    return TRUE;
  }
  HRESULT DllCanUnloadNow() noexcept { return this->GetLockCount() == 0 ? S_OK : S_FALSE; }
  HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) noexcept {
    return _AtlComModule.GetClassObject(rclsid, riid, ppv);
  }

  // The module's handle, as the loader passed it to the entry point; null when the server's
  // objects are linked into a program directly.
  HINSTANCE m_hInstance = nullptr;
};
