// The entry points of Quenbrook.so: the five exports, and the entry point the platform's
// loader calls (registered at load time, not exported).
#include <qbplatform.h>

#include "server/quenbrook_module.h"

#define QUENBROOK_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID lpReserved) {
  if (dwReason == DLL_PROCESS_ATTACH) {
    _AtlModule.m_hInstance = hInstance;
    _AtlBaseModule.SetModuleInstance(hInstance);
  }
  return _AtlModule.DllMain(dwReason, lpReserved);
}

// Runs while the module is being opened, before LoadLibrary calls the entry point.
__attribute__((constructor)) void RegisterEntryPoint() { PlatformRegisterModuleEntry(&DllMain); }

}  // namespace

QUENBROOK_EXPORT HRESULT DllCanUnloadNow() { return _AtlModule.DllCanUnloadNow(); }

QUENBROOK_EXPORT HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  return _AtlModule.DllGetClassObject(rclsid, riid, ppv);
}

// Registration lands with the registry scripts' processing.
QUENBROOK_EXPORT HRESULT DllRegisterServer() { return E_NOTIMPL; }
QUENBROOK_EXPORT HRESULT DllUnregisterServer() { return E_NOTIMPL; }
QUENBROOK_EXPORT HRESULT DllInstall(BOOL bInstall, LPCWSTR pszCmdLine) { return E_NOTIMPL; }
