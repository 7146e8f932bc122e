// A module's resources as parsed from its resource directory (resource_format.h).
#pragma once
#include <windows.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// A resource type or name: an integer ID or an upper-case name.
struct ResourceKey {
  bool isId = true;
  WORD id = 0;
  std::u16string name;
};

struct ResourceEntry {
  ResourceKey type, name;
  WORD language = 0;
  const BYTE* data = nullptr;
  DWORD size = 0;
};

// Parses `size` bytes at `bytes`; nullopt when anything lies outside them or is malformed.
// The entries point into `bytes`, which must outlive them.
std::optional<std::vector<ResourceEntry>> ParseResourceDirectory(const BYTE* bytes, size_t size);

// The key a caller's LPCWSTR names: an integer resource, "#123", or a name (any case).
// nullopt for a null or empty name.
std::optional<ResourceKey> KeyFromCaller(LPCWSTR name);
bool SameKey(const ResourceKey& a, const ResourceKey& b);
