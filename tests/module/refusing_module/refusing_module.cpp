// A module whose entry point refuses the load: LoadLibrary must fail and unload it.
#include <qbplatform.h>

namespace {
BOOL WINAPI RefusingEntry(HINSTANCE, DWORD dwReason, LPVOID) { return dwReason == DLL_PROCESS_ATTACH ? FALSE : TRUE; }
__attribute__((constructor)) void RegisterEntry() { PlatformRegisterModuleEntry(&RefusingEntry); }
}  // namespace

extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() { return S_OK; }
