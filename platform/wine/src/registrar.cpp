// The registrar on a real runtime: the runtime's own (ATL's AtlCreateRegistrar). A per-user
// registration sends HKEY_CLASSES_ROOT to the user's classes for the rest of the process,
// as the component library does on that runtime.
#include <windows.h>
#include <atliface.h>

#include <qbplatform.h>

extern "C" HRESULT WINAPI AtlCreateRegistrar(IRegistrar** ret);

HRESULT WINAPI PlatformCreateRegistrar(DWORD dwFlags, IRegistrar** ppRegistrar) {
  if (ppRegistrar == nullptr) return E_POINTER;
  *ppRegistrar = nullptr;
  if (dwFlags & PLATFORM_REGISTRAR_PER_USER) {
    HKEY classes = nullptr;
    LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Classes", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                     &classes, nullptr);
    if (status == ERROR_SUCCESS) {
      status = RegOverridePredefKey(HKEY_CLASSES_ROOT, classes);
      RegCloseKey(classes);
    }
    if (status != ERROR_SUCCESS) return HRESULT_FROM_WIN32(status);
  }
  return AtlCreateRegistrar(ppRegistrar);
}
