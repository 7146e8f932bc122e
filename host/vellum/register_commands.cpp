/*
 * Loads a server module to register or unregister it through its exported DllInstall, and prints
 * registry keys as text. RegisterCommand settles its arguments and the module path before anything
 * is loaded, then reports the HRESULT together with the scope it was asked for. RegQueryCommand
 * splits its path into a root and a subkey, finds the root in kRoots through SameName, and prints
 * the values through TypeName and DataText, then the subkey names. Failures go to stderr through
 * Fail, whose 1 becomes the command's result.
 */
#include "host/vellum/register_commands.h"

#include <ole2.h>
#include <qbplatform.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "host/vellum/host_text.h"
#include "host/vellum/status_names.h"
#include "host/vellum/tag_factory.h"

namespace {

int Fail(const std::string& message) {
  std::fprintf(stderr, "vellum: %s\n", message.c_str());
  return 1;
}

bool IsUserOption(const std::string& a) { return a == "--user" || a == "/i:user" || a == "-i:user"; }

typedef HRESULT(WINAPI* InstallFunction)(BOOL, LPCWSTR);

}  // namespace

int RegisterCommand(bool install, const std::vector<std::string>& arguments) {
  bool user = false;
  std::string module;
  for (const std::string& a : arguments) {
    // The user options are tested before the module, since "/i:user" does not begin with '-' and
    // would otherwise be taken for a module path. A second module, an empty argument or another
    // option is refused before anything is loaded.
    if (IsUserOption(a))
      user = true;
    else if (module.empty() && !a.empty() && a[0] != '-')
      module = a;
    else
      return Fail("unexpected argument '" + a + "'");
  }
  if (module.empty()) {
    // Beside vellum in the build tree; installed, in the module folder relative to it.
    const std::string directory = ExecutableDirectory();
    if (directory.empty()) return Fail("cannot find the directory of the vellum executable");
    module = directory + "/Quenbrook.so";
    const std::string installed =
        std::filesystem::path(directory + "/" + VELLUM_INSTALLED_MODULE).lexically_normal().string();
    // The installed path is taken when it alone exists. With neither file there, module keeps the
    // build tree path, and the load failure below names that one.
    if (access(module.c_str(), F_OK) != 0 && access(installed.c_str(), F_OK) == 0) module = installed;
  }
  HMODULE loaded = LoadLibraryW(Utf16(module).c_str());
  if (loaded == nullptr)
    return Fail("cannot load " + module + ": " + StatusWithName(HRESULT_FROM_WIN32(GetLastError())));
  auto dllInstall = reinterpret_cast<InstallFunction>(reinterpret_cast<void*>(GetProcAddress(loaded, "DllInstall")));
  if (dllInstall == nullptr) {
    FreeLibrary(loaded);
    return Fail(module + " has no DllInstall");
  }
  // The second argument picks the scope: "user" for the current user, null for machine-wide. The
  // result is kept in hr so that the module can be freed before reporting.
  const HRESULT hr = dllInstall(install ? TRUE : FALSE, user ? OLESTR("user") : nullptr);
  FreeLibrary(loaded);
  const char* where = user ? "for the current user (HKEY_CURRENT_USER\\Software\\Classes)"
                           : "machine-wide (HKEY_LOCAL_MACHINE\\Software\\Classes)";
  if (FAILED(hr)) {
    std::string message = std::string(install ? "registering " : "unregistering ") + module + " " + where +
                          " failed: " + StatusWithName(hr);
    const std::string problem = StoreProblem();
    if (!problem.empty()) message += "\nvellum: " + problem;
    if (!user) {
      char store[4096] = {};
      if (PlatformMachineRegistryStorePath(store, sizeof store) > 0 && std::strlen(store) < sizeof store)
        message += "\nvellum: the machine's registry store is " + std::string(store) +
                   "; registering for every user needs the right to write it (root), 'vellum " +
                   (install ? "register" : "unregister") + " --user' works for yourself";
    }
    return Fail(message);
  }
  std::printf("%s %s %s\n", install ? "registered" : "unregistered", module.c_str(), where);
  return 0;
}

namespace {

struct Root {
  const char* name;
  HKEY key;
};
// Names stand in upper case because SameName folds its first argument only.
const Root kRoots[] = {{"HKCR", HKEY_CLASSES_ROOT},  {"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
                       {"HKCU", HKEY_CURRENT_USER},  {"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
                       {"HKLM", HKEY_LOCAL_MACHINE}, {"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE}};

// Compares without regard to ASCII case, provided b is upper case: "hkcu" matches "HKCU" as 'h'
// (104) becomes 'H' (72). Both strings must end together, so "HKC" does not match "HKCR".
bool SameName(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (x != y) return false;
  }
  return i == a.size() && b[i] == 0;
}

std::string TypeName(DWORD type) {
  switch (type) {
    case REG_SZ: return "REG_SZ";
    case REG_EXPAND_SZ: return "REG_EXPAND_SZ";
    case REG_BINARY: return "REG_BINARY";
    case REG_DWORD: return "REG_DWORD";
    case REG_MULTI_SZ: return "REG_MULTI_SZ";
    case REG_QWORD: return "REG_QWORD";
    case REG_NONE: return "REG_NONE";
  }
  return "type " + std::to_string(type);
}

std::string DataText(DWORD type, const std::vector<BYTE>& data) {
  // Text is held as little-endian 16-bit units: the bytes 41 00 42 00 00 00 make three units, the
  // closing zero is dropped, and "AB" remains. An odd byte count cannot be such text and falls
  // through to the hex form.
  if ((type == REG_SZ || type == REG_EXPAND_SZ) && data.size() % 2 == 0) {
    OleString text(data.size() / 2, OLECHAR{'\0'});
    for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<OLECHAR>(data[2 * i] | (data[2 * i + 1] << 8));
    while (!text.empty() && text.back() == 0) text.pop_back();
    return Utf8(text.c_str());
  }
  if (type == REG_DWORD && data.size() == 4) {
    // Lowest byte first: 10 00 00 00 gives "0x10 (16)". The top byte is made unsigned before the
    // shift, so that a value of 0x80 or more does not land in the sign bit of an int.
    const unsigned v = data[0] | (data[1] << 8) | (data[2] << 16) | (unsigned(data[3]) << 24);
    char text[32];
    std::snprintf(text, sizeof text, "0x%x (%u)", v, v);
    return text;
  }
  std::string hex;
  for (BYTE b : data) {
    char two[3];
    std::snprintf(two, sizeof two, "%02x", b);
    hex += two;
  }
  return hex;
}

}  // namespace

int RegQueryCommand(const std::string& path) {
  const size_t slash = path.find('\\');
  const std::string rootName = path.substr(0, slash);
  HKEY root = nullptr;
  for (const Root& r : kRoots)
    if (SameName(rootName, r.name)) root = r.key;
  if (root == nullptr) return Fail("the key must begin with HKCR, HKCU or HKLM: " + path);
  // A path without a backslash names the root itself, which an empty subkey opens.
  const OleString subkey = slash == std::string::npos ? OLESTR("") : Utf16(path.substr(slash + 1));
  HKEY key = nullptr;
  LONG status = RegOpenKeyExW(root, subkey.c_str(), 0, KEY_READ, &key);
  if (status != ERROR_SUCCESS) return Fail(path + ": " + StatusWithName(HRESULT_FROM_WIN32(status)));
  std::printf("%s\n", path.c_str());
  for (DWORD i = 0;; ++i) {
    // Room for the longest value name the registry allows, 16383 characters, and its terminator.
    WCHAR name[16384];
    DWORD length = 16384, type = 0, size = 0;
    // The first call, without a data buffer, learns the size of the data; the second fetches it.
    // The length must be set again in between, because each call replaces the buffer's capacity
    // with the length of the name.
    status = RegEnumValueW(key, i, name, &length, nullptr, &type, nullptr, &size);
    if (status != ERROR_SUCCESS) break;
    std::vector<BYTE> data(size);
    length = 16384;
    if (RegEnumValueW(key, i, name, &length, nullptr, &type, data.data(), &size) != ERROR_SUCCESS) break;
    data.resize(size);
    name[length] = 0;
    const std::string valueName = length == 0 ? "(Default)" : Utf8(name);
    std::printf("    %s    %s    %s\n", valueName.c_str(), TypeName(type).c_str(), DataText(type, data).c_str());
  }
  for (DWORD i = 0;; ++i) {
    WCHAR name[256];
    DWORD length = 256;
    if (RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    name[length] = 0;
    std::printf("%s\\%s\n", path.c_str(), Utf8(name).c_str());
  }
  RegCloseKey(key);
  // The status is still that of the value loop, as the subkey loop does not store its own. Running
  // out of items is the normal end of an enumeration.
  if (status != ERROR_SUCCESS && status != ERROR_NO_MORE_ITEMS)
    return Fail(path + ": " + StatusWithName(HRESULT_FROM_WIN32(status)));
  return 0;
}
