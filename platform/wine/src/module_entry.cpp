// The module entry on a real runtime: the runtime's loader calls the module's exported
// DllMain, which hands every call to the entry point the server registered from its
// constructor function (qbplatform.h). The runtime detaches every module before static
// destructors run, so the server's teardown happens in the process-detach call.
#include <windows.h>

#include <qbplatform.h>

namespace {
PLATFORM_DLL_ENTRY g_entry = nullptr;
}

void WINAPI PlatformRegisterModuleEntry(PLATFORM_DLL_ENTRY entry) { g_entry = entry; }

extern "C" BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID lpReserved) {
  if (dwReason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(hInstance);
  return g_entry != nullptr ? g_entry(hInstance, dwReason, lpReserved) : TRUE;
}
