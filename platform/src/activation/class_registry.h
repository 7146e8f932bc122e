// Reading class registrations: keys under HKEY_CLASSES_ROOT, where the user's registrations
// come before the machine's; answered from the stores' class indexes (registry/class_index.h)
// where they can, else from the registry.
#pragma once
#include <ole2.h>

#include <string>

namespace quenbrook::activation {

// A string value of HKEY_CLASSES_ROOT\path (null name: the default value). ERROR_FILE_NOT_FOUND
// when the key or value is missing; ERROR_INVALID_DATA when it is no string; a store's own
// status (ERROR_BADDB, ...) when the registry cannot be read.
LONG ReadClassString(const std::u16string& path, LPCWSTR name, std::u16string& value);

// Whether HKEY_CLASSES_ROOT\path exists: ERROR_SUCCESS, ERROR_FILE_NOT_FOUND, or a store's status.
LONG ProbeClassKey(const std::u16string& path);

// HKEY_CLASSES_ROOT\CLSID\{clsid} followed by `subkey`.
std::u16string ClassKeyPath(REFCLSID clsid, const char16_t* subkey);

bool IsMissing(LONG status);

}  // namespace quenbrook::activation
