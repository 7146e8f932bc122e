// Activation of in-process servers named by PlatformRegisterInprocServer: each module file
// is loaded once per process and asked for class objects through its DllGetClassObject.
// A module is never asked whether it can unload, nor unloaded, while an activation from it
// is running, so a class object being handed out cannot lose its code.
#include <ole2.h>
#include <qbplatform.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "apartment.h"

namespace {

typedef HRESULT(WINAPI* GetClassObjectFunction)(REFCLSID, REFIID, LPVOID*);
typedef HRESULT(WINAPI* CanUnloadNowFunction)(void);

// An export as the function type it has.
template <class Function>
Function Export(HMODULE module, const char* name) {
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

struct Server {
  HMODULE module = nullptr;
  GetClassObjectFunction getClassObject = nullptr;
  int activations = 0;  // in progress
};

struct ClassEntry {
  CLSID clsid;
  std::u16string path;
};

std::mutex& TableLock() {
  static auto* lock = new std::mutex();
  return *lock;
}
std::vector<ClassEntry>& Classes() {
  static auto* classes = new std::vector<ClassEntry>();
  return *classes;
}
std::map<std::u16string, Server>& Servers() {
  static auto* servers = new std::map<std::u16string, Server>();
  return *servers;
}

// The loaded server of a class, with one activation counted; the table lock must be held.
HRESULT EnterServer(REFCLSID rclsid, Server** server) {
  const ClassEntry* entry = nullptr;
  for (const ClassEntry& candidate : Classes())
    if (IsEqualCLSID(candidate.clsid, rclsid)) entry = &candidate;
  if (entry == nullptr) return REGDB_E_CLASSNOTREG;
  Server& found = Servers()[entry->path];
  if (found.module == nullptr) {
    HMODULE module = LoadLibraryW(entry->path.c_str());
    if (module == nullptr) return CO_E_DLLNOTFOUND;
    auto function = Export<GetClassObjectFunction>(module, "DllGetClassObject");
    if (function == nullptr) {
      FreeLibrary(module);
      return CO_E_ERRORINDLL;
    }
    found.module = module;
    found.getClassObject = function;
  }
  ++found.activations;
  *server = &found;
  return S_OK;
}

}  // namespace

WINOLEAPI PlatformRegisterInprocServer(REFCLSID rclsid, LPCWSTR lpModulePath) {
  try {
    std::lock_guard<std::mutex> hold(TableLock());
    std::vector<ClassEntry>& classes = Classes();
    for (auto it = classes.begin(); it != classes.end(); ++it)
      if (IsEqualCLSID(it->clsid, rclsid)) {
        classes.erase(it);
        break;
      }
    if (lpModulePath == nullptr) return S_OK;
    if (lpModulePath[0] == 0) return E_INVALIDARG;
    classes.push_back(ClassEntry{rclsid, std::u16string(lpModulePath)});
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

WINOLEAPI CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, LPVOID pvReserved, REFIID riid, LPVOID* ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (!ApartmentInitialised()) return CO_E_NOTINITIALIZED;
  if ((dwClsContext & CLSCTX_INPROC_SERVER) == 0) return REGDB_E_CLASSNOTREG;
  Server* server = nullptr;
  try {
    std::lock_guard<std::mutex> hold(TableLock());
    HRESULT hr = EnterServer(rclsid, &server);
    if (FAILED(hr)) return hr;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  // Map nodes keep their address, and a server with an activation running stays loaded.
  HRESULT hr = server->getClassObject(rclsid, riid, ppv);
  std::lock_guard<std::mutex> hold(TableLock());
  --server->activations;
  return hr;
}

WINOLEAPI CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid, LPVOID* ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  IClassFactory* factory = nullptr;
  HRESULT hr = CoGetClassObject(rclsid, dwClsContext, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return hr;
  hr = factory->CreateInstance(pUnkOuter, riid, ppv);
  factory->Release();
  return hr;
}

// Modules without DllCanUnloadNow stay loaded.
WINOLEAPI_(void) CoFreeUnusedLibraries(void) {
  std::lock_guard<std::mutex> hold(TableLock());
  for (auto& [path, server] : Servers()) {
    if (server.module == nullptr || server.activations > 0) continue;
    auto canUnload = Export<CanUnloadNowFunction>(server.module, "DllCanUnloadNow");
    if (canUnload == nullptr || canUnload() != S_OK) continue;
    FreeLibrary(server.module);
    server.module = nullptr;
    server.getClassObject = nullptr;
  }
}
