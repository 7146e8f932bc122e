#include "host/vellum/tag_factory.h"

#include <qbplatform.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "host/vellum/host_text.h"

namespace {
std::string ExecutableDirectory() {
  char path[PATH_MAX + 1];
  ssize_t length = readlink("/proc/self/exe", path, PATH_MAX);
  if (length <= 0) return {};
  std::string text(path, static_cast<size_t>(length));
  return text.substr(0, text.rfind('/'));
}
}  // namespace

HRESULT StartServer() {
  HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (FAILED(hr)) return hr;
  std::string directory = ExecutableDirectory();
  if (directory.empty()) return CO_E_DLLNOTFOUND;
  std::u16string module = Utf16(directory + "/Quenbrook.so");
  return PlatformRegisterInprocServer(CLSID_VellumTag, module.c_str());
}

void StopServer() {
  CoFreeUnusedLibraries();
  CoUninitialize();
}

HRESULT CreateTagObject(IVellumTag** tag) {
  return CoCreateInstance(CLSID_VellumTag, nullptr, CLSCTX_INPROC_SERVER, IID_IVellumTag,
                          reinterpret_cast<void**>(tag));
}
