// Registration tests: a copy of the server module (with its type library beside it) in the
// test's directory, loaded for its exports; the keys registration writes.
#pragma once
#include <ole2.h>

#include <optional>
#include <string>

#include "support/loaded_module.h"

class ModuleCopy {
 public:
  // Copies the module to DIRECTORY/relative (directories made as needed) and loads it.
  explicit ModuleCopy(const std::string& relative = "server/Quenbrook.so");
  ~ModuleCopy();
  ModuleCopy(const ModuleCopy&) = delete;
  ModuleCopy& operator=(const ModuleCopy&) = delete;

  const std::string& Path() const { return m_path; }
  bool Loaded() const { return m_module.has_value(); }
  HRESULT Register() const { return m_module->RegisterServer(); }
  HRESULT Unregister() const { return m_module->UnregisterServer(); }
  HRESULT Install(BOOL install, LPCWSTR command) const { return m_module->Install(install, command); }
  void Unload() { m_module.reset(); }

 private:
  std::string m_path;
  std::optional<LoadedModule> m_module;
};

// The keys and values a registration of the module at `modulePath` leaves below a class
// root, in the listing of registry_test::tree.
std::string ExpectedRegistration(const std::string& modulePath);
// What unregistration leaves of it.
std::string ExpectedAfterUnregistration();
