// Helpers for tests that load the real server module by path.
#pragma once
#include <ole2.h>

#include <string>

#include "Quenbrook_h.h"
#include "support/utf16.h"

std::string ModulePath();
std::u16string WideModulePath();
// A file next to the module in the build's output directory.
std::u16string WideOutputFile(const std::string& name);
std::string RefusingModulePath();
// Whether the dynamic loader still has the file loaded.
bool StillLoaded(const std::string& path);

typedef HRESULT(WINAPI* GetClassObjectFunction)(REFCLSID, REFIID, LPVOID*);
typedef HRESULT(WINAPI* CanUnloadNowFunction)(void);
typedef HRESULT(WINAPI* PlainExportFunction)(void);

// The server module loaded for one test, with its exports.
class LoadedModule {
 public:
  LoadedModule();
  ~LoadedModule();
  LoadedModule(const LoadedModule&) = delete;
  LoadedModule& operator=(const LoadedModule&) = delete;

  HMODULE Handle() const { return m_module; }
  HRESULT GetClassObject(REFCLSID clsid, REFIID iid, void** ppv) const;
  HRESULT CanUnloadNow() const;
  template <class Function>
  Function Export(const char* name) const {
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(m_module, name)));
  }

 private:
  HMODULE m_module = nullptr;
};
