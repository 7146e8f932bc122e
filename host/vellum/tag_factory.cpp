#include "host/vellum/tag_factory.h"

#include <qbplatform.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "host/vellum/host_text.h"
#include "host/vellum/status_names.h"

std::string ExecutableDirectory() {
  char path[PATH_MAX + 1];
  ssize_t length = readlink("/proc/self/exe", path, PATH_MAX);
  if (length <= 0) return {};
  std::string text(path, static_cast<size_t>(length));
  return text.substr(0, text.rfind('/'));
}

namespace {
std::string StorePath() {
  char buffer[PATH_MAX + 1];
  const DWORD length = PlatformRegistryStorePath(buffer, sizeof buffer);
  return length > 0 && length < sizeof buffer ? std::string(buffer, length) : std::string("(unknown)");
}

// Whether the store itself is unreadable: damaged, or not a registry store at all.
bool StoreIsDamaged() {
  HKEY key = nullptr;
  const LONG status = RegOpenKeyExW(HKEY_CURRENT_USER, u"Software", 0, KEY_READ, &key);
  if (key) RegCloseKey(key);
  return status == ERROR_BADDB;
}
}  // namespace

HRESULT StartServer() { return CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }

void StopServer() {
  CoFreeUnusedLibraries();
  CoUninitialize();
}

HRESULT CreateTagObject(IVellumTag** tag) {
  *tag = nullptr;
  CLSID clsid = GUID_NULL;
  HRESULT hr = CLSIDFromProgID(OLESTR("Quenbrook.VellumTag"), &clsid);
  if (FAILED(hr)) return hr;
  return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IVellumTag, reinterpret_cast<void**>(tag));
}

std::string CreationFailureText(HRESULT status) {
  if (StoreIsDamaged())
    return "the registry store " + StorePath() + " is damaged (" + StatusWithName(HRESULT_FROM_WIN32(ERROR_BADDB)) +
           "); move the file aside and run 'vellum register --user' again";
  if (status == CO_E_CLASSSTRING || status == REGDB_E_CLASSNOTREG)
    return "Quenbrook is not registered; run 'vellum register --user'";
  return "cannot create the tag object: " + StatusWithName(status);
}
