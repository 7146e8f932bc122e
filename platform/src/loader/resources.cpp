// Resources of a module: found in its resource directory, read in place.
#include <windows.h>

#include <cstring>

#include "../guarded_call.h"
#include "module_table.h"

namespace {

// Preference when the caller names no language: neutral, then US English, then any.
const ResourceEntry* Find(const std::vector<ResourceEntry>& entries, const ResourceKey& type, const ResourceKey& name,
                          std::optional<WORD> language) {
  // Record how far the search got, so the error can tell a missing type from a missing name or
  // language. A name counts only under the requested type.
  bool typeSeen = false, nameSeen = false;
  const ResourceEntry* best = nullptr;
  // One worse than any acceptable rank, so an entry ranked 3 is never chosen.
  int bestRank = 3;
  for (const ResourceEntry& entry : entries) {
    if (!SameKey(entry.type, type)) continue;
    typeSeen = true;
    if (!SameKey(entry.name, name)) continue;
    nameSeen = true;
    // A named language matches exactly or not at all; there is no fallback to another one.
    int rank;
    if (language)
      rank = entry.language == *language ? 0 : 3;
    else
      rank = entry.language == MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL)      ? 0
             : entry.language == MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US) ? 1
                                                                              : 2;
    // Strictly less, so the first of several equally ranked entries wins. Without a language, a
    // German entry (2) gives way to a later US English one (1), and that to a neutral one (0).
    if (rank < bestRank) {
      best = &entry;
      bestRank = rank;
    }
  }
  if (best == nullptr)
    SetLastError(!typeSeen   ? ERROR_RESOURCE_TYPE_NOT_FOUND
                 : !nameSeen ? ERROR_RESOURCE_NAME_NOT_FOUND
                             : ERROR_RESOURCE_LANG_NOT_FOUND);
  return best;
}

HRSRC FindIn(HMODULE module, LPCWSTR type, LPCWSTR name, std::optional<WORD> language) {
  return quenbrook::platform::GuardedCall(
      [&]() -> HRSRC {
        std::optional<ResourceKey> typeKey = KeyFromCaller(type), nameKey = KeyFromCaller(name);
        // Checked before the module is looked up, so a bad type or name is reported even when the
        // module handle is bad too.
        if (!typeKey || !nameKey) {
          SetLastError(ERROR_INVALID_PARAMETER);
          return nullptr;
        }
        std::lock_guard<std::recursive_mutex> hold(LoaderLock());
        ModuleRecord* record = RecordOf(module);
        if (record == nullptr) return nullptr;
        const std::vector<ResourceEntry>& entries = ResourcesOf(*record);
        if (entries.empty()) {
          SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
          return nullptr;
        }
        // The handle is the address of the entry inside the record's vector, so that vector must
        // not be rebuilt or reordered while handles to it are in use. On a miss Find has already
        // set the last error.
        return reinterpret_cast<HRSRC>(const_cast<ResourceEntry*>(Find(entries, *typeKey, *nameKey, language)));
      },
      quenbrook::platform::WithLastError(ERROR_NOT_ENOUGH_MEMORY, HRSRC(nullptr)));
}

// The entry behind a resource handle of `module`, or null.
const ResourceEntry* EntryOf(HMODULE module, HRSRC resource) {
  if (resource == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  std::lock_guard<std::recursive_mutex> hold(LoaderLock());
  ModuleRecord* record = RecordOf(module);
  if (record == nullptr) return nullptr;
  // The handle is compared by address and not dereferenced, so a stray value or another module's
  // handle ends in ERROR_INVALID_HANDLE. Nothing is parsed here: a valid handle exists only after
  // FindIn has filled the list.
  for (const ResourceEntry& entry : record->resources)
    if (reinterpret_cast<HRSRC>(const_cast<ResourceEntry*>(&entry)) == resource) return &entry;
  SetLastError(ERROR_INVALID_HANDLE);
  return nullptr;
}

}  // namespace

WINBASEAPI HRSRC WINAPI FindResourceW(HMODULE hModule, LPCWSTR lpName, LPCWSTR lpType) {
  return FindIn(hModule, lpType, lpName, std::nullopt);
}

WINBASEAPI HRSRC WINAPI FindResourceExW(HMODULE hModule, LPCWSTR lpType, LPCWSTR lpName, WORD wLanguage) {
  // Neutral is treated as no language given, so it prefers a neutral entry but accepts any other;
  // passing it on would demand an exact match.
  if (wLanguage == MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL)) return FindIn(hModule, lpType, lpName, std::nullopt);
  return FindIn(hModule, lpType, lpName, wLanguage);
}

// A resource's data stays where the module holds it; the handle is its address.
WINBASEAPI HGLOBAL WINAPI LoadResource(HMODULE hModule, HRSRC hResInfo) {
  const ResourceEntry* entry = EntryOf(hModule, hResInfo);
  return entry ? const_cast<BYTE*>(entry->data) : nullptr;
}

WINBASEAPI LPVOID WINAPI LockResource(HGLOBAL hResData) { return hResData; }

WINBASEAPI DWORD WINAPI SizeofResource(HMODULE hModule, HRSRC hResInfo) {
  const ResourceEntry* entry = EntryOf(hModule, hResInfo);
  return entry ? entry->size : 0;
}

// String tables come in blocks of 16 (block ID = message ID / 16 + 1); each string is its
// length followed by its characters, without a terminator. With cchBufferMax 0 the buffer
// receives a read-only pointer to the characters in place.
WINBASEAPI int WINAPI LoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, int cchBufferMax) {
  if (lpBuffer == nullptr || cchBufferMax < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Leaves an empty string behind if a later step fails. With size 0 the buffer is to hold a
  // pointer, so it is left alone until the string is found.
  if (cchBufferMax > 0) lpBuffer[0] = 0;
  if (uID > 0xFFFF) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return 0;
  }
  // The low four bits choose the string within the block: ID 37 is in block 37 / 16 + 1 = 3, at
  // index 5.
  HRSRC block = FindResourceW(hInstance, MAKEINTRESOURCEW((uID >> 4) + 1), RT_STRING);
  if (block == nullptr) return 0;
  const BYTE* data = static_cast<const BYTE*>(LoadResource(hInstance, block));
  DWORD size = SizeofResource(hInstance, block);
  size_t at = 0;
  // Strings vary in length, so reaching one means stepping over all those before it.
  for (UINT index = 0; index < 16; ++index) {
    uint16_t length = 0;
    // The size test comes first because size - 2 is unsigned and would wrap for a block shorter
    // than two bytes.
    if (data == nullptr || size < 2 || at > size - 2) break;
    std::memcpy(&length, data + at, 2);
    at += 2;
    if (size_t{length} * 2 > size - at) break;
    if (index == (uID & 15)) {
      // An empty slot counts as a missing string and ends in the not-found error below.
      if (length == 0) break;
      const WCHAR* text = reinterpret_cast<const WCHAR*>(data + at);
      if (cchBufferMax == 0) {
        *reinterpret_cast<const WCHAR**>(lpBuffer) = text;
        // The characters have no terminator, so the caller needs this length to know where they
        // end.
        return length;
      }
      // Cuts a long string to leave room for the NUL: 9 characters into a buffer of 5 copies 4 and
      // returns 4.
      int copied = length < cchBufferMax - 1 ? length : cchBufferMax - 1;
      std::memcpy(lpBuffer, text, static_cast<size_t>(copied) * 2);
      lpBuffer[copied] = 0;
      return copied;
    }
    at += size_t{length} * 2;
  }
  SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
  return 0;
}
