// The entry points of Quenbrook.so: the five exports (STDAPI, as the documented headers
// declare them), and the entry point the platform's loader calls (registered at load time,
// not exported).
#include <qbplatform.h>

#include "common/failure_status.h"
#include "server/quenbrook_module.h"
#include "server/registration.h"

// Natively the version script exports what is visible; a Winelib module exports what its
// .spec file names, and the runtime's headers have declared the five already.
#ifdef __WINE__
#define QUENBROOK_EXPORT extern "C"
#else
#define QUENBROOK_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID lpReserved) {
  if (dwReason == DLL_PROCESS_ATTACH) {
    _AtlModule.m_hInstance = hInstance;
    _AtlBaseModule.SetModuleInstance(hInstance);
  }
  return _AtlModule.DllMain(dwReason, lpReserved);
}

// Runs while the module is being opened, after the module objects are made. Under
// LoadLibrary the platform calls the entry point once the module is open; opened by the
// system loader directly, it calls it from here, with the handle it gives the module.
__attribute__((constructor)) void RegisterEntryPoint() { PlatformRegisterModuleEntry(&DllMain); }

}  // namespace

QUENBROOK_EXPORT HRESULT STDAPICALLTYPE DllCanUnloadNow() { return _AtlModule.DllCanUnloadNow(); }

QUENBROOK_EXPORT HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  return _AtlModule.DllGetClassObject(rclsid, riid, ppv);
}

namespace {

// The calling thread's locale is the system default while a registration runs, and what it
// was before afterwards, whatever happened.
class SystemLocaleScope {
 public:
  SystemLocaleScope() noexcept : m_saved(GetThreadLocale()) { SetThreadLocale(LOCALE_SYSTEM_DEFAULT); }
  ~SystemLocaleScope() { SetThreadLocale(m_saved); }
  SystemLocaleScope(const SystemLocaleScope&) = delete;
  SystemLocaleScope& operator=(const SystemLocaleScope&) = delete;

 private:
  LCID m_saved;
};

template <class Work>
HRESULT InSystemLocale(Work work, const char* operation = __builtin_FUNCTION()) noexcept {
  SystemLocaleScope scope;
  try {
    return work();
  } catch (...) {
    return TraceOperationFailure(operation, E_UNEXPECTED);
  }
}

// "user" without regard to case, its terminating null included: five characters, and
// nothing is read past the command's own terminator.
bool IsUserCommand(LPCWSTR command) {
  if (command == nullptr) return false;
  static const OLECHAR kUser[] = OLESTR("user");
  for (int i = 0; i < 5; ++i) {
    OLECHAR c = command[i];
    if (c >= OLECHAR{'A'} && c <= OLECHAR{'Z'}) c = static_cast<OLECHAR>(c - OLECHAR{'A'} + OLECHAR{'a'});
    if (c != kUser[i]) return false;
    if (c == 0) break;
  }
  return true;
}

}  // namespace

QUENBROOK_EXPORT HRESULT STDAPICALLTYPE DllRegisterServer() {
  return InSystemLocale([] { return InOneTransaction(RegisterServerWork); });
}

QUENBROOK_EXPORT HRESULT STDAPICALLTYPE DllUnregisterServer() {
  return InSystemLocale([] { return InOneTransaction(UnregisterServerWork); });
}

QUENBROOK_EXPORT HRESULT STDAPICALLTYPE DllInstall(BOOL bInstall, LPCWSTR pszCmdLine) {
  if (IsUserCommand(pszCmdLine)) SetPerUserRegistration();
  // One transaction for the whole call, committed whatever the steps answer: each step is a
  // transaction inside it that leaves nothing when it fails, and a failed installation is
  // followed by the unregistration that takes away what it found.
  HRESULT result = S_OK;
  const HRESULT ended = InOneTransaction([&] {
    if (!bInstall) {
      result = DllUnregisterServer();
    } else {
      result = DllRegisterServer();
      if (FAILED(result)) DllUnregisterServer();
    }
    return S_OK;
  });
  return FAILED(ended) ? ended : result;
}
