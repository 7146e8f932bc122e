#include "module/module_support.h"

#include <dlfcn.h>

#include <stdexcept>

std::string ModulePath() { return QUENBROOK_MODULE_PATH; }
std::string RefusingModulePath() { return QUENBROOK_REFUSING_MODULE_PATH; }


std::u16string WideModulePath() { return Utf16FromUtf8(ModulePath()); }

std::u16string WideOutputFile(const std::string& name) {
  std::string path = ModulePath();
  return Utf16FromUtf8(path.substr(0, path.rfind('/') + 1) + name);
}

bool StillLoaded(const std::string& path) {
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) return false;
  dlclose(handle);
  return true;
}

LoadedModule::LoadedModule() : m_module(LoadLibraryW(WideModulePath().c_str())) {
  if (m_module == nullptr) throw std::runtime_error("the server module does not load");
}

LoadedModule::~LoadedModule() { FreeLibrary(m_module); }

HRESULT LoadedModule::GetClassObject(REFCLSID clsid, REFIID iid, void** ppv) const {
  return Export<GetClassObjectFunction>("DllGetClassObject")(clsid, iid, ppv);
}

HRESULT LoadedModule::CanUnloadNow() const { return Export<CanUnloadNowFunction>("DllCanUnloadNow")(); }
