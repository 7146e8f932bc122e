// HKEY_CLASSES_ROOT across the two stores: a class key is looked up in the user's classes
// (HKEY_CURRENT_USER\Software\Classes, in the user's store) first, then in the machine's
// (HKEY_LOCAL_MACHINE\Software\Classes, in the machine's store), and lists the subkeys of
// both, a name both hold once, spelled as the user's has it.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "handles.h"
#include "names.h"

namespace quenbrook::registry {

// Opens `path` below a key of the class view; ERROR_FILE_NOT_FOUND when neither hive has it.
LONG openClassPath(const KeyObject& parent, const std::vector<Name>& path, KeyObject& result);

// Opens `path` below a key of the class view, creating what is missing when the parent grants
// KEY_CREATE_SUB_KEY: below the class root in the machine's classes, below a key that came
// from one hive in that hive.
LONG createClassPath(const KeyObject& parent, const std::vector<Name>& path, KeyObject& result, bool& created);

// Makes the class root `key` the classes key it reads values from: the user's, else the
// machine's, which `create` makes when neither exists; ERROR_FILE_NOT_FOUND without one.
LONG placeClassRoot(KeyObject& key, bool create);

// The index-th subkey, by folded name, of what both hives hold at the key's path.
LONG classSubkeyAt(const KeyObject& key, DWORD index, std::string& name, int64_t& written);

}  // namespace quenbrook::registry
