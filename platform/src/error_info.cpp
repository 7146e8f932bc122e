// Error records: the object CreateErrorInfo makes, and the calling thread's slot that
// SetErrorInfo fills and GetErrorInfo empties.
#include <oleauto.h>

#include <atomic>
#include <mutex>
#include <new>
#include <optional>
#include <string>

#include "guarded_call.h"

namespace {

// One object behind both interfaces. A record may be filled on one thread and read on
// another, so its fields are guarded.
class ErrorRecord final : public IErrorInfo, public ICreateErrorInfo {
 public:
  // IUnknown (shared by both interfaces).
  STDMETHODIMP QueryInterface(REFIID riid, void** ppvObject) override {
    if (!ppvObject) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IErrorInfo)) {
      *ppvObject = static_cast<IErrorInfo*>(this);
    } else if (IsEqualIID(riid, IID_ICreateErrorInfo)) {
      *ppvObject = static_cast<ICreateErrorInfo*>(this);
    } else {
      *ppvObject = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return references_.fetch_add(1, std::memory_order_relaxed) + 1; }
  STDMETHODIMP_(ULONG) Release() override {
    const ULONG remaining = references_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (remaining == 0) delete this;
    return remaining;
  }

  // IErrorInfo.
  STDMETHODIMP GetGUID(GUID* pGUID) override {
    if (!pGUID) return E_INVALIDARG;
    std::lock_guard lock(mutex_);
    *pGUID = guid_;
    return S_OK;
  }
  STDMETHODIMP GetSource(BSTR* pBstrSource) override { return Read(source_, pBstrSource); }
  STDMETHODIMP GetDescription(BSTR* pBstrDescription) override { return Read(description_, pBstrDescription); }
  STDMETHODIMP GetHelpFile(BSTR* pBstrHelpFile) override { return Read(helpFile_, pBstrHelpFile); }
  STDMETHODIMP GetHelpContext(DWORD* pdwHelpContext) override {
    if (!pdwHelpContext) return E_INVALIDARG;
    std::lock_guard lock(mutex_);
    *pdwHelpContext = helpContext_;
    return S_OK;
  }

  // ICreateErrorInfo.
  STDMETHODIMP SetGUID(REFGUID rguid) override {
    std::lock_guard lock(mutex_);
    guid_ = rguid;
    return S_OK;
  }
  STDMETHODIMP SetSource(LPOLESTR szSource) override { return Write(source_, szSource); }
  STDMETHODIMP SetDescription(LPOLESTR szDescription) override { return Write(description_, szDescription); }
  STDMETHODIMP SetHelpFile(LPOLESTR szHelpFile) override { return Write(helpFile_, szHelpFile); }
  STDMETHODIMP SetHelpContext(DWORD dwHelpContext) override {
    std::lock_guard lock(mutex_);
    helpContext_ = dwHelpContext;
    return S_OK;
  }

 private:
  using Text = std::optional<std::u16string>;

  ~ErrorRecord() = default;

  // A text never set (or set to null) reads back as a null BSTR.
  HRESULT Read(const Text& field, BSTR* out) {
    if (!out) return E_INVALIDARG;
    std::lock_guard lock(mutex_);
    *out = nullptr;
    if (!field) return S_OK;
    *out = SysAllocStringLen(field->data(), static_cast<UINT>(field->size()));
    return *out ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT Write(Text& field, LPCOLESTR text) {
    return quenbrook::platform::GuardedCall(
        [&] {
          Text copy;
          if (text) copy.emplace(text);
          std::lock_guard lock(mutex_);
          field.swap(copy);
          return S_OK;
        },
        E_OUTOFMEMORY, E_FAIL);
  }

  std::atomic<ULONG> references_{1};
  std::mutex mutex_;
  GUID guid_{};
  Text source_;
  Text description_;
  Text helpFile_;
  DWORD helpContext_ = 0;
};

// The calling thread's current record. A plain pointer needs no set-up on access, so
// clearing an empty slot (as every late-bound call does) costs one thread-local read; what
// is left in it is released at thread exit by a guard made with the thread's first record.
thread_local IErrorInfo* t_record = nullptr;

struct ReleaseAtThreadExit {
  ~ReleaseAtThreadExit() {
    IErrorInfo* left = t_record;
    t_record = nullptr;
    if (left) left->Release();
  }
};

void ReleaseWhenThisThreadEnds() {
  thread_local ReleaseAtThreadExit guard;
  (void)&guard;
}

}  // namespace

WINOLEAUTAPI CreateErrorInfo(ICreateErrorInfo** pperrinfo) {
  if (!pperrinfo) return E_INVALIDARG;
  auto* record = new (std::nothrow) ErrorRecord();
  *pperrinfo = record;
  return record ? S_OK : E_OUTOFMEMORY;
}

WINOLEAUTAPI SetErrorInfo(ULONG dwReserved, IErrorInfo* perrinfo) {
  if (dwReserved != 0) return E_INVALIDARG;
  if (perrinfo) {
    ReleaseWhenThisThreadEnds();
    perrinfo->AddRef();
  }
  IErrorInfo* previous = t_record;
  t_record = perrinfo;
  // Released after the slot is updated: the old record's teardown may set errors itself.
  if (previous) previous->Release();
  return S_OK;
}

// The caller takes over the thread's reference; the slot is left empty.
WINOLEAUTAPI GetErrorInfo(ULONG dwReserved, IErrorInfo** pperrinfo) {
  if (!pperrinfo) return E_INVALIDARG;
  *pperrinfo = nullptr;
  if (dwReserved != 0) return E_INVALIDARG;
  *pperrinfo = t_record;
  t_record = nullptr;
  return *pperrinfo ? S_OK : S_FALSE;
}
