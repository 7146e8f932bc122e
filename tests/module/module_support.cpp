#include "module/module_support.h"

#include <dlfcn.h>

#include <stdexcept>

std::string ModulePath() { return QUENBROOK_MODULE_PATH; }
std::string RefusingModulePath() { return QUENBROOK_REFUSING_MODULE_PATH; }

std::u16string Wide(const std::string& utf8) {
  int size = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
  std::u16string out(static_cast<size_t>(size), u'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, out.data(), size);
  out.resize(static_cast<size_t>(size) - 1);
  return out;
}

std::u16string WideModulePath() { return Wide(ModulePath()); }

std::u16string WideOutputFile(const std::string& name) {
  std::string path = ModulePath();
  return Wide(path.substr(0, path.rfind('/') + 1) + name);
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
