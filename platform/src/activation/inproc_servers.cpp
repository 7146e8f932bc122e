// Activation of in-process servers: a class's module file is the default value of its
// InprocServer32 key under HKEY_CLASSES_ROOT\CLSID (the user's registration before the
// machine's), or what PlatformRegisterInprocServer named for it, which comes first. Each
// module file is loaded once per process and asked for class objects through its
// DllGetClassObject.
// What the registry says of a class is kept for the process (class_lookups.h).
// A module is never asked whether it can unload, nor unloaded, while an activation from it
// is running, so a class object being handed out cannot lose its code.
#include <ole2.h>
#include <qbplatform.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "../guarded_call.h"
#include "apartment.h"
#include "class_lookups.h"
#include "class_registry.h"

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

// There are no calls between apartments here, so a class is made only in an apartment its
// threading model allows: Apartment (or none given) in a single-threaded one, Free in the
// multithreaded one, Both and Neutral in either.
HRESULT CheckThreadingModel(const std::u16string& model) {
  auto is = [&](const char16_t* name) {
    const std::u16string_view n(name);
    if (model.size() != n.size()) return false;
    for (size_t i = 0; i < n.size(); ++i) {
      char16_t c = model[i];
      if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
      if (c != n[i]) return false;
    }
    return true;
  };
  const bool single = ApartmentSingleThreaded();
  if (model.empty() || is(u"apartment")) return single ? S_OK : RPC_E_WRONG_THREAD;
  if (is(u"free")) return single ? RPC_E_WRONG_THREAD : S_OK;
  if (is(u"both") || is(u"neutral")) return S_OK;
  return REGDB_E_BADTHREADINGMODEL;
}

struct ServerRegistration {
  std::u16string path;
  std::u16string threadingModel;
};

// The registered module file of a class and its threading model: REGDB_E_CLASSNOTREG
// without an InprocServer32 key, CO_E_DLLNOTFOUND when it names no file,
// REGDB_E_READREGDB when the registry cannot be read.
HRESULT ReadServerRegistration(REFCLSID rclsid, ServerRegistration& found) {
  using namespace quenbrook::activation;
  const std::u16string key = ClassKeyPath(rclsid, u"InprocServer32");
  const LONG open = ProbeClassKey(key);
  if (IsMissing(open)) return REGDB_E_CLASSNOTREG;
  if (open != ERROR_SUCCESS) return REGDB_E_READREGDB;
  LONG status = ReadClassString(key, nullptr, found.path);
  if (IsMissing(status) || status == ERROR_INVALID_DATA || (status == ERROR_SUCCESS && found.path.empty()))
    return CO_E_DLLNOTFOUND;
  if (status != ERROR_SUCCESS) return REGDB_E_READREGDB;
  status = ReadClassString(key, u"ThreadingModel", found.threadingModel);
  if (status == ERROR_INVALID_DATA) return REGDB_E_BADTHREADINGMODEL;
  if (status != ERROR_SUCCESS && !IsMissing(status)) return REGDB_E_READREGDB;
  return S_OK;
}

// The registration of a class, from this process's kept lookups when the registry is
// unchanged; the threading model is checked against the calling thread each time.
HRESULT RegisteredServer(REFCLSID rclsid, std::u16string& path) {
  using namespace quenbrook::activation;
  static auto* kept = new KeptLookups<std::string, ServerRegistration>();
  const std::string key(reinterpret_cast<const char*>(&rclsid), sizeof rclsid);
  const LookupStamp stamp = StampNow();
  std::optional<ServerRegistration> found = kept->Find(stamp, key);
  if (!found) {
    ServerRegistration read;
    const HRESULT hr = ReadServerRegistration(rclsid, read);
    if (FAILED(hr)) return hr;
    kept->Keep(stamp, key, read);
    found = std::move(read);
  }
  path = found->path;
  return CheckThreadingModel(found->threadingModel);
}

// The module file of a class: named by the process's table, else by the registry.
HRESULT ServerPath(REFCLSID rclsid, std::u16string& path) {
  {
    std::lock_guard<std::mutex> hold(TableLock());
    for (const ClassEntry& candidate : Classes())
      if (IsEqualCLSID(candidate.clsid, rclsid)) {
        path = candidate.path;
        return S_OK;
      }
  }
  return RegisteredServer(rclsid, path);
}

// The error record of a class whose registered module cannot be loaded: the path looked
// for (a registration moved or deleted since says nothing else) and what to do about it.
void ReportMissingModule(REFCLSID rclsid, const std::u16string& path) {
  quenbrook::platform::GuardedCall(
      [&] {
        OLECHAR clsid[40] = {};
        StringFromGUID2(rclsid, clsid, 40);
        const std::u16string where = path.empty() ? std::u16string(u"is registered without a module file")
                                                  : u"is registered with the module " + path +
                                                        u", which cannot be loaded (moved, deleted or damaged)";
        const std::u16string text = u"The class " + std::u16string(clsid) + u" " + where +
                                    u"; register the server again from where it is installed";
        ICreateErrorInfo* create = nullptr;
        if (FAILED(CreateErrorInfo(&create)) || !create) return 0;
        create->SetDescription(const_cast<LPOLESTR>(text.c_str()));
        create->SetSource(const_cast<LPOLESTR>(u"CoCreateInstance"));
        IErrorInfo* info = nullptr;
        if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info))) && info) {
          SetErrorInfo(0, info);
          info->Release();
        }
        create->Release();
        return 0;
      },
      0);
}

// The loaded server of a module file, with one activation counted; the table lock must be held.
HRESULT EnterServer(const std::u16string& path, Server** server) {
  Server& found = Servers()[path];
  if (found.module == nullptr) {
    HMODULE module = LoadLibraryW(path.c_str());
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
  return quenbrook::platform::GuardedCall(
      [&] {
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
      },
      E_OUTOFMEMORY);
}

WINOLEAPI CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, LPVOID pvReserved, REFIID riid, LPVOID* ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (!ApartmentInitialised()) return CO_E_NOTINITIALIZED;
  if ((dwClsContext & CLSCTX_INPROC_SERVER) == 0) return REGDB_E_CLASSNOTREG;
  Server* server = nullptr;
  std::u16string path;
  HRESULT hr = quenbrook::platform::GuardedCall(
      [&] {
        const HRESULT found = ServerPath(rclsid, path);
        if (FAILED(found)) return found;
        std::lock_guard<std::mutex> hold(TableLock());
        return EnterServer(path, &server);
      },
      E_OUTOFMEMORY);
  if (hr == CO_E_DLLNOTFOUND) ReportMissingModule(rclsid, path);
  if (FAILED(hr)) return hr;
  // Map nodes keep their address, and a server with an activation running stays loaded.
  hr = server->getClassObject(rclsid, riid, ppv);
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
