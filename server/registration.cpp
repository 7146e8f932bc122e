// Registration runs the registry scripts stored in the module's resources through the
// platform's registrar, with the replacements APPID, Module and Module_Raw, then registers
// the type library. The exports run the whole of it in one registry transaction
// (exports.cpp), which the registrar's and the type library's own transactions join.
#include "server/registration.h"

#include <qbplatform.h>
#include <atlbase.h>
#include <ktmw32.h>
#include <statreg.h>

#include <atomic>
#include <functional>
#include <string>

#include "Quenbrook_h.h"
#include "common/failure_status.h"
#include "server/quenbrook_module.h"

const OLECHAR kQuenbrookAppId[] = OLESTR("{5C0E7A52-3B8D-4F61-A9D4-2E7B1C9F0A38}");

namespace {

std::atomic<bool> g_perUser{false};

constexpr UINT kAppIdScript = 101;
constexpr DWORD kPathBuffer = 260;

// The class scripts, by class.
struct ClassScript {
  const CLSID* clsid;
  UINT resource;
};
const ClassScript kClassScripts[] = {
    {&CLSID_VellumField, 106},
    {&CLSID_VellumFrame, 107},
    {&CLSID_VellumTag, 108},
};

HRESULT LastErrorStatus() {
  const DWORD error = GetLastError();
  return error != ERROR_SUCCESS ? HRESULT_FROM_WIN32(error) : E_FAIL;
}

// The module file's full path, read into a buffer of 260 characters.
HRESULT ModulePath(OleString& path) {
  WCHAR buffer[kPathBuffer];
  const DWORD length = GetModuleFileNameW(_AtlModule.m_hInstance, buffer, kPathBuffer);
  if (length == 0) return LastErrorStatus();
  if (length >= kPathBuffer) return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
  path.assign(buffer, length);
  return S_OK;
}

// The script language quotes with single quotes; a quote in the path is doubled.
OleString Quoted(const OleString& text) {
  OleString out;
  for (OLECHAR c : text) {
    out += c;
    if (c == OLECHAR{'\''}) out += c;
  }
  return out;
}

HRESULT RunScript(UINT resource, bool registering) {
  OleString path;
  HRESULT hr = ModulePath(path);
  if (FAILED(hr)) return hr;
  CRegObject registrar;
  hr = registrar.FinalConstruct(PerUserRegistration());
  if (FAILED(hr)) return hr;
  const OleString module = Quoted(path);
  hr = registrar.AddReplacement(OLESTR("APPID"), kQuenbrookAppId);
  if (SUCCEEDED(hr)) hr = registrar.AddReplacement(OLESTR("Module"), module.c_str());
  if (SUCCEEDED(hr)) hr = registrar.AddReplacement(OLESTR("Module_Raw"), module.c_str());
  if (FAILED(hr)) return hr;
  return registering ? registrar.ResourceRegister(path.c_str(), resource, OLESTR("REGISTRY"))
                     : registrar.ResourceUnregister(path.c_str(), resource, OLESTR("REGISTRY"));
}

UINT ClassScriptOf(REFCLSID clsid) {
  for (const ClassScript& script : kClassScripts)
    if (IsEqualCLSID(*script.clsid, clsid)) return script.resource;
  return 0;
}

// The class scripts in object-map order; stops at the first failure.
HRESULT RunClassScripts(bool registering) {
  for (_ATL_OBJMAP_ENTRY* entry = _AtlComModule.m_pObjMap; entry != nullptr && entry->pclsid != nullptr; ++entry) {
    const UINT resource = ClassScriptOf(*entry->pclsid);
    if (resource == 0) continue;
    // No class has component categories to register or remove.
    const HRESULT hr = RunScript(resource, registering);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

// The type library: the module's own, else a .tlb file beside it.
HRESULT LoadModuleTypeLib(OleString& loadedFrom, ITypeLib** lib) {
  *lib = nullptr;
  OleString path;
  HRESULT hr = ModulePath(path);
  if (FAILED(hr)) return hr;
  hr = LoadTypeLib(path.c_str(), lib);
  if (SUCCEEDED(hr)) {
    loadedFrom = path;
    return hr;
  }
  const size_t slash = path.find_last_of(OLESTR("/\\"));
  const size_t dot = path.rfind(OLECHAR{'.'});
  OleString tlb = (dot != OleString::npos && (slash == OleString::npos || dot > slash)) ? path.substr(0, dot) : path;
  tlb += OLESTR(".tlb");
  if (tlb.size() >= kPathBuffer) return E_FAIL;
  hr = LoadTypeLib(tlb.c_str(), lib);
  if (SUCCEEDED(hr)) loadedFrom = tlb;
  return hr;
}

template <class Function>
Function OleAutomationFunction(const char* name) {
  HMODULE oleaut = GetModuleHandleW(OLESTR("OLEAUT32.DLL"));
  if (oleaut == nullptr) return nullptr;
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(oleaut, name)));
}

HRESULT RegisterTypeLibrary() {
  OleString path;
  ITypeLib* lib = nullptr;
  HRESULT hr = LoadModuleTypeLib(path, &lib);
  if (FAILED(hr)) return hr;
  // The help directory is the help file's, when the library names one.
  BSTR helpFile = nullptr;
  OleString helpDir;
  if (SUCCEEDED(lib->GetDocumentation(-1, nullptr, nullptr, nullptr, &helpFile)) && helpFile && helpFile[0]) {
    OleString file(helpFile);
    const size_t slash = file.find_last_of(OLESTR("/\\"));
    helpDir = slash == OleString::npos ? OleString() : file.substr(0, slash);
  }
  SysFreeString(helpFile);
  OLECHAR* help = helpDir.empty() ? nullptr : helpDir.data();
  typedef HRESULT(WINAPI * RegisterForUser)(ITypeLib*, OLECHAR*, OLECHAR*);
  RegisterForUser forUser =
      PerUserRegistration() ? OleAutomationFunction<RegisterForUser>("RegisterTypeLibForUser") : nullptr;
  hr = forUser ? forUser(lib, path.data(), help) : RegisterTypeLib(lib, path.c_str(), help);
  lib->Release();
  return hr;
}

HRESULT UnregisterTypeLibrary() {
  OleString path;
  ITypeLib* lib = nullptr;
  HRESULT hr = LoadModuleTypeLib(path, &lib);
  if (FAILED(hr)) return hr;
  TLIBATTR* attr = nullptr;
  hr = lib->GetLibAttr(&attr);
  if (FAILED(hr)) {
    lib->Release();
    return hr;
  }
  const TLIBATTR a = *attr;
  lib->ReleaseTLibAttr(attr);
  lib->Release();
  typedef HRESULT(WINAPI * UnregisterForUser)(REFGUID, WORD, WORD, LCID, SYSKIND);
  UnregisterForUser forUser =
      PerUserRegistration() ? OleAutomationFunction<UnregisterForUser>("UnRegisterTypeLibForUser") : nullptr;
  hr = forUser ? forUser(a.guid, a.wMajorVerNum, a.wMinorVerNum, a.lcid, a.syskind)
               : UnRegisterTypeLib(a.guid, a.wMajorVerNum, a.wMinorVerNum, a.lcid, a.syskind);
  // The platform answers TYPE_E_REGISTRYACCESS only for a library that is not registered
  // there: nothing to remove, as with the scripts' keys.
  return hr == TYPE_E_REGISTRYACCESS ? S_OK : hr;
}

}  // namespace

HRESULT InOneTransaction(const std::function<HRESULT()>& work) noexcept {
  HANDLE transaction = CreateTransaction(nullptr, nullptr, 0, 0, 0, 0, nullptr);
  if (transaction == INVALID_HANDLE_VALUE) return LastErrorStatus();
  const HANDLE enclosing = GetCurrentTransaction();
  SetCurrentTransaction(transaction);
  HRESULT hr;
  try {
    hr = work();
  } catch (...) {
    hr = TraceOperationFailure("a registration transaction", E_UNEXPECTED);
  }
  SetCurrentTransaction(enclosing);
  if (SUCCEEDED(hr)) {
    if (!CommitTransaction(transaction)) hr = LastErrorStatus();
  } else {
    RollbackTransaction(transaction);
  }
  CloseHandle(transaction);
  return hr;
}

void SetPerUserRegistration() { g_perUser = true; }
bool PerUserRegistration() { return g_perUser; }

HRESULT RegisterServerWork() {
  HRESULT hr = RunScript(kAppIdScript, true);
  if (SUCCEEDED(hr)) hr = RunClassScripts(true);
  if (SUCCEEDED(hr)) hr = RegisterTypeLibrary();
  return hr;
}

HRESULT UnregisterServerWork() {
  HRESULT hr = RunClassScripts(false);
  if (SUCCEEDED(hr)) hr = UnregisterTypeLibrary();
  if (SUCCEEDED(hr)) hr = RunScript(kAppIdScript, false);
  return hr;
}
