// LoadLibrary and the calls on module handles, over the dynamic loader.
#include <dlfcn.h>
#include <qbplatform.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "../guarded_call.h"
#include "module_table.h"

namespace {

// Asks for the size first, then fills the string. The size is taken to count the NUL, which is cut
// off again: 7 for lib.so leaves 6 characters.
std::optional<std::string> NativePath(LPCWSTR name) {
  int size = PlatformNativeFileNameW(name, nullptr, 0);
  if (size <= 0) return std::nullopt;
  std::string path(static_cast<size_t>(size), '\0');
  if (PlatformNativeFileNameW(name, path.data(), size) <= 0) return std::nullopt;
  path.resize(static_cast<size_t>(size) - 1);
  return path;
}

std::u16string WideText(const std::string& utf8) {
  if (utf8.empty()) return {};
  int size = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
  if (size <= 0) return {};
  std::u16string out(static_cast<size_t>(size), u'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, out.data(), size);
  out.resize(static_cast<size_t>(size) - 1);
  return out;
}

// Links are resolved both when a record is made and when GetModuleHandleW is given a path, so
// different spellings meet in one string. A path realpath cannot resolve comes back unchanged and
// may be relative.
std::string Absolute(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
}

// Runs no code of the module and shares nothing: each call reads the file into a new record, even
// for a path already open. The read comes before the lock, so a slow disk does not hold up other
// loader calls.
HMODULE OpenAsData(const std::string& path) {
  auto record = std::make_unique<ModuleRecord>();
  record->kind = ModuleRecord::Kind::Data;
  record->path = Absolute(path);
  std::optional<std::vector<uint8_t>> bytes = ReadModuleFile(path);
  if (!bytes) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  record->file = std::move(*bytes);
  std::lock_guard<std::recursive_mutex> hold(LoaderLock());
  return HandleOf(AddRecord(std::move(record)));
}

// How many LoadLibrary calls of this thread are inside dlopen: a module that registers its
// entry point meanwhile is one LoadLibrary opens (or one of its dependencies).
thread_local int t_modulesOpening = 0;

HMODULE LoadCode(const std::string& path) {
  std::lock_guard<std::recursive_mutex> hold(LoaderLock());
  // A count, not a flag: a constructor may call LoadLibrary itself, and when that inner call
  // brings 2 back to 1 the outer one still counts as opening.
  ++t_modulesOpening;
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  --t_modulesOpening;
  if (library == nullptr) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  link_map* map = nullptr;
  dlinfo(library, RTLD_DI_LINKMAP, &map);
  // After three loads of one module its record counts 3 references while holding a single dlopen
  // reference, which the last FreeLibrary gives back.
  if (ModuleRecord* known = FindCodeRecord(map)) {
    dlclose(library);  // the record keeps the one dlopen reference it needs
    ++known->references;
    return HandleOf(known);
  }
  auto created = std::make_unique<ModuleRecord>();
  created->library = library;
  created->map = map;
  // dlopen may have searched the library path for a bare name, so the name it settled on is
  // preferred to the one asked for.
  created->path = Absolute(map != nullptr && map->l_name[0] != 0 ? map->l_name : path);
  // The module's constructor ran inside dlopen above and left its entry point with RememberEntry;
  // null means none was registered.
  created->entry = TakeEntry(map);
  ModuleRecord* record = AddRecord(std::move(created));
  HMODULE handle = HandleOf(record);
  if (record->entry != nullptr && !record->entry(handle, DLL_PROCESS_ATTACH, nullptr)) {
    record->entry(handle, DLL_PROCESS_DETACH, nullptr);
    // The record goes first, so that destructors run by dlclose no longer find the module in the
    // table. The last error is set at the end because those destructors may change it.
    RemoveRecord(record);
    dlclose(library);
    SetLastError(ERROR_DLL_INIT_FAILED);
    return nullptr;
  }
  return handle;
}

// The platform library provides the functions of the documented system module OLEAUT32.DLL,
// so that name finds it (its own path finds it too).
bool NamesPlatformModule(const std::string& name) {
  std::string lower;
  // Folds ASCII letters only, whatever the locale: OleAut32.DLL matches, a name with a directory
  // in front does not.
  for (char c : name) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return lower == "oleaut32.dll" || lower == "oleaut32";
}

ModuleRecord* PlatformRecord() {
  Dl_info info;
  link_map* map = nullptr;
  if (dladdr1(reinterpret_cast<void*>(&GetModuleHandleW), &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) ==
          0 ||
      map == nullptr)
    return nullptr;
  if (ModuleRecord* known = FindCodeRecord(map)) return known;
  // RTLD_NOLOAD loads nothing new; it takes a reference on the library already in memory, which
  // the record then owns.
  void* library = dlopen(map->l_name, RTLD_NOW | RTLD_NOLOAD);
  if (library == nullptr) return nullptr;
  auto record = std::make_unique<ModuleRecord>();
  record->library = library;
  record->map = map;
  record->path = Absolute(map->l_name);
  return AddRecord(std::move(record));
}

// A module the system loader opened without LoadLibrary: it gets its record (and so its
// handle) and its entry point is called, from its constructor function, while the dynamic
// loader holds its own lock; the loader lock is not taken. The record's reference keeps the
// module loaded until the process ends.
void AdoptModule(link_map* map, PLATFORM_DLL_ENTRY entry) {
  if (map->l_name == nullptr || map->l_name[0] == 0) return;  // the program itself
  void* library = dlopen(map->l_name, RTLD_NOW | RTLD_NOLOAD);
  if (library == nullptr) return;
  auto record = std::make_unique<ModuleRecord>();
  record->library = library;
  record->map = map;
  record->path = Absolute(map->l_name);
  record->entry = entry;
  // A handle depends on the record's address and kind alone, so it can be made before the record
  // joins the table and holds good after the move into AdoptRecord.
  HMODULE handle = HandleOf(record.get());
  if (!entry(handle, DLL_PROCESS_ATTACH, nullptr)) {
    entry(handle, DLL_PROCESS_DETACH, nullptr);
    // Gives back just the reference taken above; whoever opened the module still holds it.
    dlclose(library);
    RetireRecord(std::move(record));
    return;
  }
  AdoptRecord(std::move(record));
}

}  // namespace

WINBASEAPI void WINAPI PlatformRegisterModuleEntry(PLATFORM_DLL_ENTRY entry) {
  if (entry == nullptr) return;
  Dl_info info;
  link_map* map = nullptr;
  // The entry point's own address tells which module is registering; an address in no loaded
  // object is ignored.
  if (dladdr1(reinterpret_cast<void*>(entry), &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0 ||
      map == nullptr)
    return;
  // Out of memory while a module is opened: it goes without an entry point.
  quenbrook::platform::GuardedCall(
      [&] {
        // Constructors run on the thread that called dlopen, so the thread's own count tells the
        // cases apart: above zero, the entry point is kept for LoadCode to take; at zero no
        // LoadLibrary is waiting for it, so it is called now.
        if (t_modulesOpening > 0)
          RememberEntry(map, entry);
        else
          AdoptModule(map, entry);
      },
      [] {});
}

WINBASEAPI HMODULE WINAPI LoadLibraryExW(LPCWSTR lpLibFileName, HANDLE hFile, DWORD dwFlags) {
  if (lpLibFileName == nullptr || hFile != nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return quenbrook::platform::GuardedCall(
      [&]() -> HMODULE {
        std::optional<std::string> path = NativePath(lpLibFileName);
        if (!path || path->empty()) {
          SetLastError(ERROR_INVALID_PARAMETER);
          return nullptr;
        }
        // One data flag decides alone, and other flags beside it are ignored; without one, any
        // flag is refused.
        if (dwFlags & (LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE | LOAD_LIBRARY_AS_IMAGE_RESOURCE))
          return OpenAsData(*path);
        if (dwFlags != 0) {
          SetLastError(ERROR_INVALID_PARAMETER);
          return nullptr;
        }
        return LoadCode(*path);
      },
      quenbrook::platform::WithLastError(ERROR_NOT_ENOUGH_MEMORY, HMODULE(nullptr)));
}

WINBASEAPI HMODULE WINAPI LoadLibraryW(LPCWSTR lpLibFileName) { return LoadLibraryExW(lpLibFileName, nullptr, 0); }

WINBASEAPI BOOL WINAPI FreeLibrary(HMODULE hLibModule) {
  // RecordOf would take null for the program, so it is refused first.
  if (hLibModule == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard<std::recursive_mutex> hold(LoaderLock());
  ModuleRecord* record = RecordOf(hLibModule);
  if (record == nullptr) return FALSE;
  // The program is tested first, so its count stays untouched. For other modules, 2 references
  // drop to 1 and the module stays; 1 drops to 0 and it is unloaded.
  if (record->kind == ModuleRecord::Kind::Program || --record->references > 0) return TRUE;
  if (record->kind == ModuleRecord::Kind::Code) {
    // The entry point runs while its code is still mapped and its record still in the table. The
    // library handle is copied out next because RemoveRecord destroys the record.
    if (record->entry != nullptr) record->entry(hLibModule, DLL_PROCESS_DETACH, nullptr);
    void* library = record->library;
    RemoveRecord(record);
    dlclose(library);
  } else {
    RemoveRecord(record);
  }
  return TRUE;
}

// Only the module's own exports: what its dependencies export is not found through it.
WINBASEAPI FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
  std::lock_guard<std::recursive_mutex> hold(LoaderLock());
  ModuleRecord* record = RecordOf(hModule);
  if (record == nullptr) return nullptr;
  if (record->kind == ModuleRecord::Kind::Data || record->library == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // A name below 0x10000 is an ordinal, not a pointer, and must not reach dlsym as a string.
  if (lpProcName == nullptr || IS_INTRESOURCE(lpProcName)) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  void* symbol = dlsym(record->library, lpProcName);
  Dl_info info;
  link_map* owner = nullptr;
  // dlsym also searches dependencies, so the symbol's home is looked up: malloc asked of a module
  // that merely links the C library belongs to the C library's link_map and is refused.
  if (symbol == nullptr || dladdr1(symbol, &info, reinterpret_cast<void**>(&owner), RTLD_DL_LINKMAP) == 0 ||
      owner != record->map) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(symbol);
}

WINBASEAPI HMODULE WINAPI GetModuleHandleW(LPCWSTR lpModuleName) {
  return quenbrook::platform::GuardedCall(
      [&]() -> HMODULE {
        std::lock_guard<std::recursive_mutex> hold(LoaderLock());
        if (lpModuleName == nullptr) return HandleOf(RecordOf(nullptr));
        std::optional<std::string> name = NativePath(lpModuleName);
        // A bare name is compared with file names, while a path is resolved first to match the
        // stored form. Only modules with a record are found, and no reference is added for the
        // caller.
        ModuleRecord* record =
            !name ? nullptr
            : NamesPlatformModule(*name)
                ? PlatformRecord()
                : FindCodeRecordByName(name->find('/') == std::string::npos ? *name : Absolute(*name));
        if (record == nullptr) {
          SetLastError(ERROR_MOD_NOT_FOUND);
          return nullptr;
        }
        return HandleOf(record);
      },
      quenbrook::platform::WithLastError(ERROR_NOT_ENOUGH_MEMORY, HMODULE(nullptr)));
}

// A path that fills the buffer is cut to nSize - 1 characters and a NUL; the call then
// answers nSize with ERROR_INSUFFICIENT_BUFFER.
WINBASEAPI DWORD WINAPI GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize) {
  return quenbrook::platform::GuardedCall(
      [&]() -> DWORD {
        std::u16string path;
        {
          // The path is copied out under the lock, since another thread may free the record once
          // the lock is released.
          std::lock_guard<std::recursive_mutex> hold(LoaderLock());
          ModuleRecord* record = RecordOf(hModule);
          if (record == nullptr) return 0;
          if (record->kind == ModuleRecord::Kind::Data) {
            SetLastError(ERROR_INVALID_HANDLE);
            return 0;
          }
          path = WideText(record->path);
        }
        if (lpFilename == nullptr && nSize > 0) {
          SetLastError(ERROR_INVALID_PARAMETER);
          return 0;
        }
        // Strictly less leaves room for the NUL: a path of 10 characters fits nSize 11 and answers
        // 10; with nSize 10, 9 characters and the NUL are written and the answer is 10 as well, so
        // the last error tells the two apart.
        if (path.size() < nSize) {
          path.copy(lpFilename, path.size());
          lpFilename[path.size()] = 0;
          SetLastError(ERROR_SUCCESS);
          return static_cast<DWORD>(path.size());
        }
        // With nSize 0 the subtraction would wrap and the buffer may be null, so nothing is
        // written and the answer is 0.
        if (nSize > 0) {
          path.copy(lpFilename, nSize - 1);
          lpFilename[nSize - 1] = 0;
        }
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return nSize;
      },
      quenbrook::platform::WithLastError(ERROR_NOT_ENOUGH_MEMORY, DWORD(0)));
}
