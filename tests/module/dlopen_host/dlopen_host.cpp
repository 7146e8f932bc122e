// A host that opens the server module with the system loader (dlopen), never through the
// platform's LoadLibrary, as a script host's foreign-function layer does:
//   dlopen_host MODULE hold          keeps a class object, a tag, a frame and an enumerator
//                                    and ends without releasing them
//   dlopen_host MODULE release-late  keeps them in a holder made before the module was
//                                    opened, so they are used and released after the
//                                    module's own teardown at exit
//   dlopen_host MODULE register|unregister|install-user|uninstall-user
//                                    calls the export and answers its status
// The exit status is 0 when every call answered as it should.
#include <dlfcn.h>
#include <ole2.h>
#include <qbplatform.h>

#include <cstdio>
#include <cstring>

#include "Quenbrook_h.h"

namespace {

typedef HRESULT(WINAPI* GetClassObjectFunction)(REFCLSID, REFIID, LPVOID*);
typedef HRESULT(WINAPI* PlainFunction)();
typedef HRESULT(WINAPI* InstallFunction)(BOOL, LPCWSTR);

struct Objects {
  IClassFactory* factory = nullptr;
  IVellumTag* tag = nullptr;
  IVellumFrame* frame = nullptr;
  IEnumVARIANT* enumerator = nullptr;
};

bool Make(void* module, Objects& objects) {
  auto get = reinterpret_cast<GetClassObjectFunction>(dlsym(module, "DllGetClassObject"));
  if (get == nullptr) return false;
  if (get(CLSID_VellumTag, IID_IClassFactory, reinterpret_cast<void**>(&objects.factory)) != S_OK) return false;
  if (objects.factory->CreateInstance(nullptr, IID_IVellumTag, reinterpret_cast<void**>(&objects.tag)) != S_OK)
    return false;
  if (objects.tag->FindFrame(ID3_TITLE, VARIANT_TRUE, &objects.frame) != S_OK || objects.frame == nullptr) return false;
  IUnknown* unknown = nullptr;
  if (objects.tag->get__NewEnum(&unknown) != S_OK || unknown == nullptr) return false;
  const HRESULT hr = unknown->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&objects.enumerator));
  unknown->Release();
  return hr == S_OK;
}

// Made before main, so destroyed after everything the module made when it was opened: its
// objects are used and released once the module's teardown has run.
struct LateHolder {
  Objects objects;
  ~LateHolder() {
    if (objects.factory != nullptr) {
      IVellumTag* another = nullptr;
      if (objects.factory->CreateInstance(nullptr, IID_IVellumTag, reinterpret_cast<void**>(&another)) == S_OK)
        another->Release();
      objects.factory->Release();
    }
    if (objects.enumerator != nullptr) {
      VARIANT item;
      ULONG fetched = 0;
      objects.enumerator->Next(1, &item, &fetched);
      if (fetched == 1) VariantClear(&item);
      objects.enumerator->Release();
    }
    if (objects.frame != nullptr) objects.frame->Release();
    if (objects.tag != nullptr) objects.tag->Release();
  }
} g_late;

Objects g_held;

int Answer(const char* call, HRESULT hr) {
  if (hr == S_OK) return 0;
  std::fprintf(stderr, "dlopen_host: %s answered 0x%08X\n", call, static_cast<unsigned>(hr));
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr,
                 "usage: dlopen_host MODULE hold|release-late|register|unregister|install-user|uninstall-user\n");
    return 2;
  }
  // Registrations of other hosts running at the same moment are waited for.
  PlatformRegistrySetBusyTimeout(120000);
  void* module = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    std::fprintf(stderr, "dlopen_host: %s\n", dlerror());
    return 2;
  }
  const char* mode = argv[2];
  if (std::strcmp(mode, "hold") == 0) return Make(module, g_held) ? 0 : 1;
  if (std::strcmp(mode, "release-late") == 0) return Make(module, g_late.objects) ? 0 : 1;
  if (std::strcmp(mode, "register") == 0 || std::strcmp(mode, "unregister") == 0) {
    auto call = reinterpret_cast<PlainFunction>(
        dlsym(module, std::strcmp(mode, "register") == 0 ? "DllRegisterServer" : "DllUnregisterServer"));
    return call ? Answer(mode, call()) : 2;
  }
  if (std::strcmp(mode, "install-user") == 0 || std::strcmp(mode, "uninstall-user") == 0) {
    auto install = reinterpret_cast<InstallFunction>(dlsym(module, "DllInstall"));
    return install ? Answer(mode, install(std::strcmp(mode, "install-user") == 0, u"user")) : 2;
  }
  std::fprintf(stderr, "dlopen_host: unknown mode %s\n", mode);
  return 2;
}
