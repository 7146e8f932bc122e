// The registrar object: replacement values, then scripts from strings, files or module
// resources. A script is read, has its replacements applied, is parsed whole and only then
// run, so a script that is not well formed writes nothing.
#include <atliface.h>
#include <qbplatform.h>

#include <atomic>
#include <mutex>
#include <new>

#include "../guarded_call.h"
#include "replacements.h"
#include "script_parser.h"
#include "script_runner.h"
#include "script_source.h"

// Implements a COM object that runs registry scripts, and the function that creates it. The script
// methods obtain their text through FromText, FromFile or FromResource and pass it to Run, with
// `registering` carried along to choose the direction. Replacement values are the state that
// callers share, kept under a mutex, so a value has to be added before the script that names it is
// run.
EXTERN_C PLATFORMAPI_VISIBLE const CLSID CLSID_Registrar = {
    0x44EC053A, 0x400F, 0x11D0, {0x9D, 0xCD, 0x00, 0xA0, 0xC9, 0x03, 0x91, 0xD3}};
EXTERN_C PLATFORMAPI_VISIBLE const IID IID_IRegistrar = {
    0x44EC053B, 0x400F, 0x11D0, {0x9D, 0xCD, 0x00, 0xA0, 0xC9, 0x03, 0x91, 0xD3}};

namespace quenbrook::registrar {

namespace {

class Registrar final : public IRegistrar {
 public:
  explicit Registrar(DWORD flags) : perUser_((flags & PLATFORM_REGISTRAR_PER_USER) != 0) {}

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IRegistrar)) {
      *ppv = static_cast<IRegistrar*>(this);
      // The caller receives a reference of its own, to be given back with Release.
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++references_; }
  STDMETHODIMP_(ULONG) Release() override {
    // The count is kept in a local because `delete this` ends the life of references_; reading the
    // member again for the return value would touch freed memory.
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

  STDMETHODIMP AddReplacement(LPCOLESTR key, LPCOLESTR item) override {
    if (key == nullptr || item == nullptr) return E_INVALIDARG;
    return Guarded([&] {
      std::lock_guard hold(mutex_);
      replacements_.add(key, item);
      return S_OK;
    });
  }
  STDMETHODIMP ClearReplacements() override {
    std::lock_guard hold(mutex_);
    replacements_.clear();
    return S_OK;
  }

  STDMETHODIMP ResourceRegisterSz(LPCOLESTR resFileName, LPCOLESTR szID, LPCOLESTR szType) override {
    return FromResource(resFileName, szID, szType, true);
  }
  STDMETHODIMP ResourceUnregisterSz(LPCOLESTR resFileName, LPCOLESTR szID, LPCOLESTR szType) override {
    return FromResource(resFileName, szID, szType, false);
  }
  STDMETHODIMP FileRegister(LPCOLESTR fileName) override { return FromFile(fileName, true); }
  STDMETHODIMP FileUnregister(LPCOLESTR fileName) override { return FromFile(fileName, false); }
  STDMETHODIMP StringRegister(LPCOLESTR data) override { return FromText(data, true); }
  STDMETHODIMP StringUnregister(LPCOLESTR data) override { return FromText(data, false); }
  STDMETHODIMP ResourceRegister(LPCOLESTR resFileName, UINT nID, LPCOLESTR szType) override {
    // MAKEINTRESOURCEW keeps only the low 16 bits, so without this check 0x10005 would select
    // resource 5.
    if (nID > 0xFFFF) return E_INVALIDARG;
    return FromResource(resFileName, MAKEINTRESOURCEW(nID), szType, true);
  }
  STDMETHODIMP ResourceUnregister(LPCOLESTR resFileName, UINT nID, LPCOLESTR szType) override {
    if (nID > 0xFFFF) return E_INVALIDARG;
    return FromResource(resFileName, MAKEINTRESOURCEW(nID), szType, false);
  }

 private:
  HRESULT FromResource(LPCOLESTR file, LPCOLESTR id, LPCOLESTR type, bool registering) {
    return Guarded([&] {
      std::u16string text;
      const HRESULT hr = ReadResourceScript(file, id, type, text);
      return SUCCEEDED(hr) ? Run(text, registering) : hr;
    });
  }
  HRESULT FromFile(LPCOLESTR file, bool registering) {
    return Guarded([&] {
      std::u16string text;
      const HRESULT hr = ReadFileScript(file, text);
      return SUCCEEDED(hr) ? Run(text, registering) : hr;
    });
  }
  HRESULT FromText(LPCOLESTR data, bool registering) {
    // Tested before the call below, since building the string view that Run takes reads through
    // the pointer to find its length.
    if (data == nullptr) return E_INVALIDARG;
    return Guarded([&] { return Run(data, registering); });
  }

  HRESULT Run(std::u16string_view text, bool registering) {
    ExpandedText expanded;
    HRESULT hr;
    {
      // The lock covers only the expansion. `expanded` holds its own copies of the characters, so
      // parsing and registry work need neither the lock nor replacements_, and values added or
      // cleared meanwhile do not change what this script writes.
      std::lock_guard hold(mutex_);
      hr = ExpandReplacements(text, replacements_, expanded);
    }
    Script script;
    if (SUCCEEDED(hr)) hr = ParseScript(expanded, script);
    if (SUCCEEDED(hr)) hr = RunScript(script, RunOptions{registering, perUser_});
    return hr;
  }

  // As a default argument, __builtin_FUNCTION names the method that calls Guarded, not Guarded
  // itself.
  template <class Work>
  static HRESULT Guarded(Work&& work, const char* function = __builtin_FUNCTION()) noexcept {
    return quenbrook::platform::GuardedCall(std::forward<Work>(work), E_OUTOFMEMORY, function);
  }

  // Starts at one, the reference PlatformCreateRegistrar hands to its caller.
  std::atomic<ULONG> references_{1};
  const bool perUser_;
  // Guards replacements_; perUser_ is const and needs no lock.
  std::mutex mutex_;
  Replacements replacements_;
};

}  // namespace

}  // namespace quenbrook::registrar

WINOLEAPI PlatformCreateRegistrar(DWORD dwFlags, IRegistrar** ppRegistrar) {
  if (ppRegistrar == nullptr) return E_POINTER;
  *ppRegistrar = nullptr;
  // Unknown flag bits are refused, not ignored. The out pointer is already null here, so the
  // caller sees null after this failure as after a failed allocation.
  if ((dwFlags & ~DWORD{PLATFORM_REGISTRAR_PER_USER}) != 0) return E_INVALIDARG;
  *ppRegistrar = new (std::nothrow) quenbrook::registrar::Registrar(dwFlags);
  return *ppRegistrar ? S_OK : E_OUTOFMEMORY;
}
