// tlbdump FILE: prints the canonical dump of a type library file. Built against this
// platform or against another automation runtime (scripts/compare_typelib_with_wine.sh).
#include "tlbdump.h"
#include <windows.h>
#include <oleauto.h>
#include <cstdio>
#include <string>
int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::string p = argv[1];
  WCHAR w[1024] = {};
  for (size_t i = 0; i < p.size() && i < 1023; ++i) w[i] = WCHAR(p[i]);
  ITypeLib* lib = nullptr;
  HRESULT hr = LoadTypeLib(w, &lib);
  if (FAILED(hr)) {
    printf("load failed 0x%x\n", unsigned(hr));
    return 1;
  }
  fputs(DumpTypeLib(lib).c_str(), stdout);
  lib->Release();
  return 0;
}
