/*
 * Starts and stops the component runtime, creates tag objects from a cached class object, and
 * words the failures for the user. StartServer comes first, then any number of CreateTagObject
 * calls on the same thread, and StopServer once the tags are released. When a creation fails,
 * CreationFailureText looks at the registry store before it interprets the status.
 */
#include "host/vellum/tag_factory.h"

#include <qbplatform.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "host/vellum/host_text.h"
#include "host/vellum/status_names.h"

std::string ExecutableDirectory() {
  char path[PATH_MAX + 1];
  // readlink adds no terminating zero, so the string is built from the returned length.
  // "/opt/bin/vellum" gives "/opt/bin"; a failed read gives an empty string.
  ssize_t length = readlink("/proc/self/exe", path, PATH_MAX);
  if (length <= 0) return {};
  std::string text(path, static_cast<size_t>(length));
  return text.substr(0, text.rfind('/'));
}

namespace {
// The tag class's class object, once the first tag was made: every later tag of the process
// comes from it, without looking the class up in the registry again (a batch makes one per
// file). Released before the server stops, so the module can be unloaded.
IClassFactory* g_tagClass = nullptr;

std::string StorePath() {
  char buffer[PATH_MAX + 1];
  const DWORD length = PlatformRegistryStorePath(buffer, sizeof buffer);
  return length > 0 && length < sizeof buffer ? std::string(buffer, length) : std::string("(unknown)");
}

}  // namespace

std::string StoreProblem() {
  HKEY key = nullptr;
  // Opening a key is the probe that makes the platform read its store. Just the two statuses below
  // count as store problems; another failure, such as a missing key, returns empty.
  const LONG status = RegOpenKeyExW(HKEY_CURRENT_USER, OLESTR("Software"), 0, KEY_READ, &key);
  if (key) RegCloseKey(key);
  const std::string named = StatusWithName(HRESULT_FROM_WIN32(status));
  if (status == ERROR_BADDB)
    return "the registry store " + StorePath() + " is damaged (" + named +
           "); move the file aside and run 'vellum register --user' again";
  if (status == ERROR_DIRECTORY_NOT_SUPPORTED)
    return "the registry store " + StorePath() + " is a folder, not a file, and cannot be opened (" + named +
           "); let QUENBROOK_REGISTRY name a file";
  return {};
}

HRESULT StartServer() { return CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }

void StopServer() {
  if (g_tagClass) g_tagClass->Release();
  // Cleared so that a CreateTagObject after another StartServer looks the class up afresh and does
  // not use the released pointer.
  g_tagClass = nullptr;
  CoFreeUnusedLibraries();
  CoUninitialize();
}

HRESULT CreateTagObject(IVellumTag** tag) {
  *tag = nullptr;
  if (!g_tagClass) {
    CLSID clsid = GUID_NULL;
    // Failures are not cached: g_tagClass stays null, and the next call tries the whole lookup
    // again.
    HRESULT hr = CLSIDFromProgID(OLESTR("Quenbrook.VellumTag"), &clsid);
    if (FAILED(hr)) return hr;
    hr = CoGetClassObject(clsid, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                          reinterpret_cast<void**>(&g_tagClass));
    if (FAILED(hr)) {
      g_tagClass = nullptr;
      return hr;
    }
  }
  return g_tagClass->CreateInstance(nullptr, IID_IVellumTag, reinterpret_cast<void**>(tag));
}

std::string CreationFailureText(HRESULT status) {
  const std::string problem = StoreProblem();
  if (!problem.empty()) return problem;
  // The first status comes from an unknown ProgID, the second from a class without a registered
  // server; both call for registering.
  if (status == CO_E_CLASSSTRING || status == REGDB_E_CLASSNOTREG)
    return "Quenbrook is not registered; run 'vellum register --user'";
  if (status == CO_E_DLLNOTFOUND) {
    // The platform's record names the module file it looked for.
    IErrorInfo* info = nullptr;
    std::string where;
    // GetErrorInfo hands over this thread's error object and clears it, so the text is there for
    // one call, made on the thread that failed and before other calls replace the object.
    if (GetErrorInfo(0, &info) == S_OK && info) {
      BSTR description = nullptr;
      if (SUCCEEDED(info->GetDescription(&description)) && description) where = Utf8(description) + ": ";
      SysFreeString(description);
      info->Release();
    }
    return "cannot create the tag object: " + where + StatusWithName(status) +
           "; run 'vellum register' (as root, for every user) or 'vellum register --user'";
  }
  return "cannot create the tag object: " + StatusWithName(status);
}
