// A module loaded by path through the platform's loader, as a host loads it, and calls of
// its exports. Header-only (like utf16.h): only the test areas that link the platform
// include it.
#pragma once
#include <dlfcn.h>
#include <ole2.h>

#include <stdexcept>
#include <string>

#include "support/utf16.h"

class LoadedModule {
 public:
  // Throws when the module does not load.
  explicit LoadedModule(const std::string& path) : m_module(LoadLibraryW(Utf16FromUtf8(path).c_str())) {
    if (m_module == nullptr) throw std::runtime_error("the module does not load: " + path);
  }
  ~LoadedModule() { Unload(); }
  LoadedModule(const LoadedModule&) = delete;
  LoadedModule& operator=(const LoadedModule&) = delete;

  HMODULE Handle() const { return m_module; }
  bool Loaded() const { return m_module != nullptr; }
  void Unload() {
    if (m_module) FreeLibrary(m_module);
    m_module = nullptr;
  }

  // The export, null when the module has none of that name.
  template <class Function>
  Function Export(const char* name) const {
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(m_module, name)));
  }

  // The documented exports; E_FAIL when the module lacks the export.
  HRESULT GetClassObject(REFCLSID clsid, REFIID iid, void** ppv) const {
    return Call<HRESULT(WINAPI*)(REFCLSID, REFIID, LPVOID*)>("DllGetClassObject", clsid, iid, ppv);
  }
  HRESULT CanUnloadNow() const { return Call<HRESULT(WINAPI*)()>("DllCanUnloadNow"); }
  HRESULT RegisterServer() const { return Call<HRESULT(WINAPI*)()>("DllRegisterServer"); }
  HRESULT UnregisterServer() const { return Call<HRESULT(WINAPI*)()>("DllUnregisterServer"); }
  HRESULT Install(BOOL install, LPCWSTR command) const {
    return Call<HRESULT(WINAPI*)(BOOL, LPCWSTR)>("DllInstall", install, command);
  }

 private:
  template <class Function, class... Arguments>
  HRESULT Call(const char* name, Arguments... arguments) const {
    const Function function = Export<Function>(name);
    return function ? function(arguments...) : E_FAIL;
  }

  HMODULE m_module = nullptr;
};

// Whether the dynamic loader still has the file loaded (in this process).
inline bool StillLoaded(const std::string& path) {
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) return false;
  dlclose(handle);
  return true;
}
