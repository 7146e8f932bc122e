// Readable listings of registry keys for the registrar tests.
#pragma once
#include <windows.h>

#include <string>

namespace registry_test {

// Every key and value below root\path, one line each in enumeration order, paths relative
// to it: "Key" or "Key = 'default'", "Key : Name = 'text'" (REG_SZ), "d:5" (REG_DWORD),
// "b:0a1b" (REG_BINARY). Empty when the key does not exist.
std::string tree(HKEY root, const char16_t* path);

}  // namespace registry_test
