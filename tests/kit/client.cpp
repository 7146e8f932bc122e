// A client of the installed kit, as a C++ developer writes one: the tag object by ProgID
// through the interfaces header, the title of the file it is given on standard output.
#include <ole2.h>
#include <Quenbrook_h.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
  CLSID clsid = GUID_NULL;
  IVellumTag* tag = nullptr;
  HRESULT hr = CLSIDFromProgID(OLESTR("Quenbrook.VellumTag"), &clsid);
  if (SUCCEEDED(hr))
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IVellumTag, reinterpret_cast<void**>(&tag));
  if (FAILED(hr)) {
    std::fprintf(stderr, "client: cannot create the tag object: 0x%08X\n", static_cast<unsigned>(hr));
    return 1;
  }
  std::basic_string<OLECHAR> path;
  for (const char* c = argv[1]; *c; ++c) path += static_cast<OLECHAR>(static_cast<unsigned char>(*c));
  BSTR file = SysAllocString(path.c_str());
  BSTR title = nullptr;
  hr = tag->Link(file);
  if (SUCCEEDED(hr)) hr = tag->get_Title(&title);
  std::string text;
  for (UINT i = 0; title && i < SysStringLen(title); ++i)
    if (title[i] != 0xFEFF) text += static_cast<char>(title[i] < 0x80 ? title[i] : '?');
  std::printf("%s\n", text.c_str());
  SysFreeString(title);
  SysFreeString(file);
  tag->Release();
  CoUninitialize();
  return FAILED(hr) ? 1 : 0;
}
