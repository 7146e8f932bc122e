// Prints each resource of the module description as the runtime reads it from a module
// file opened as data: type, name, size and an FNV-1a hash of its bytes. Written against
// the documented API only, so the same source builds against the project's platform (for
// Quenbrook.so) and with wineg++ (for the Winelib module's Quenbrook.dll), and the two
// listings must be equal.
//   resource_dump MODULE
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace {
struct Entry {
  const char* typeName;  // null: a numeric type
  WORD typeId;
  WORD name;
};
const Entry kResources[] = {
    {"REGISTRY", 0, 101}, {"REGISTRY", 0, 106}, {"REGISTRY", 0, 107}, {"REGISTRY", 0, 108},
    {"TYPELIB", 0, 1},    {nullptr, 6, 7},      {nullptr, 16, 1},     {nullptr, 24, 2},
};
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::u16string path;
  for (const char* c = argv[1]; *c; ++c) path += static_cast<char16_t>(static_cast<unsigned char>(*c));
  HMODULE module = LoadLibraryExW(reinterpret_cast<LPCWSTR>(path.c_str()), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (module == nullptr) {
    std::printf("cannot open %s\n", argv[1]);
    return 1;
  }
  for (const Entry& e : kResources) {
    std::u16string typeName;
    if (e.typeName)
      for (const char* c = e.typeName; *c; ++c) typeName += static_cast<char16_t>(*c);
    LPCWSTR type = e.typeName ? reinterpret_cast<LPCWSTR>(typeName.c_str()) : MAKEINTRESOURCEW(e.typeId);
    HRSRC info = FindResourceW(module, MAKEINTRESOURCEW(e.name), type);
    const void* data = info ? LockResource(LoadResource(module, info)) : nullptr;
    const DWORD size = info ? SizeofResource(module, info) : 0;
    uint64_t hash = 14695981039346656037ull;
    for (DWORD i = 0; data && i < size; ++i) hash = (hash ^ static_cast<const uint8_t*>(data)[i]) * 1099511628211ull;
    if (e.typeName)
      std::printf("%s %u: ", e.typeName, unsigned(e.name));
    else
      std::printf("#%u %u: ", unsigned(e.typeId), unsigned(e.name));
    if (data)
      std::printf("%lu bytes, %016llx\n", static_cast<unsigned long>(size), static_cast<unsigned long long>(hash));
    else
      std::printf("missing\n");
  }
  FreeLibrary(module);
  return 0;
}
