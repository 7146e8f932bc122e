// Type library registration by LIBID, version and locale, over a table of this process.
#include "builtin_libraries.h"

#include <algorithm>
#include <functional>
#include <mutex>
#include <new>
#include <string>
#include <vector>

namespace {

struct Registration {
  GUID libid;
  WORD major;
  WORD minor;
  LCID lcid;
  SYSKIND syskind;
  std::u16string path;
};

std::mutex& TableLock() {
  static std::mutex lock;
  return lock;
}
std::vector<Registration>& Table() {
  static std::vector<Registration> table;
  return table;
}

// The registered path: the version asked for, else the greatest minor version above it with
// the same major; in it the locale asked for, then its primary language, then neutral.
const Registration* Find(REFGUID libid, WORD major, WORD minor, LCID lcid) {
  const auto& table = Table();
  const WORD lcids[] = {WORD(lcid), WORD(lcid & 0x3FF), 0};
  std::vector<WORD> versions;
  versions.push_back(minor);
  for (const Registration& r : table)
    if (r.libid == libid && r.major == major && r.minor > minor) versions.push_back(r.minor);
  std::sort(versions.begin() + 1, versions.end(), std::greater<WORD>());
  for (WORD v : versions)
    for (WORD l : lcids)
      for (const Registration& r : table)
        if (r.libid == libid && r.major == major && r.minor == v && r.lcid == l) return &r;
  return nullptr;
}

size_t Length(LPCOLESTR text) {
  size_t n = 0;
  while (text[n]) ++n;
  return n;
}

HRESULT Register(ITypeLib* ptlib, LPCOLESTR path) {
  if (!ptlib || !path) return E_INVALIDARG;
  TLIBATTR* attr = nullptr;
  HRESULT hr = ptlib->GetLibAttr(&attr);
  if (FAILED(hr)) return hr;
  try {
    Registration entry{attr->guid, attr->wMajorVerNum, attr->wMinorVerNum, attr->lcid, attr->syskind,
                       std::u16string(path, Length(path))};
    ptlib->ReleaseTLibAttr(attr);
    std::lock_guard lock(TableLock());
    for (Registration& r : Table()) {
      if (r.libid == entry.libid && r.major == entry.major && r.minor == entry.minor && r.lcid == entry.lcid &&
          r.syskind == entry.syskind) {
        r.path = std::move(entry.path);
        return S_OK;
      }
    }
    Table().push_back(std::move(entry));
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT Unregister(REFGUID libID, WORD major, WORD minor, LCID lcid, SYSKIND syskind) {
  std::lock_guard lock(TableLock());
  auto& table = Table();
  for (auto it = table.begin(); it != table.end(); ++it) {
    if (it->libid == libID && it->major == major && it->minor == minor && it->lcid == lcid &&
        it->syskind == syskind) {
      table.erase(it);
      return S_OK;
    }
  }
  return TYPE_E_LIBNOTREGISTERED;
}

}  // namespace

WINOLEAUTAPI RegisterTypeLib(ITypeLib* ptlib, LPCOLESTR szFullPath, LPCOLESTR) { return Register(ptlib, szFullPath); }

WINOLEAUTAPI RegisterTypeLibForUser(ITypeLib* ptlib, OLECHAR* szFullPath, OLECHAR*) {
  return Register(ptlib, szFullPath);
}

WINOLEAUTAPI UnRegisterTypeLib(REFGUID libID, WORD wVerMajor, WORD wVerMinor, LCID lcid, SYSKIND syskind) {
  return Unregister(libID, wVerMajor, wVerMinor, lcid, syskind);
}

WINOLEAUTAPI UnRegisterTypeLibForUser(REFGUID libID, WORD wMajorVerNum, WORD wMinorVerNum, LCID lcid,
                                      SYSKIND syskind) {
  return Unregister(libID, wMajorVerNum, wMinorVerNum, lcid, syskind);
}

WINOLEAUTAPI QueryPathOfRegTypeLib(REFGUID guid, USHORT wMaj, USHORT wMin, LCID lcid, LPBSTR lpbstrPathName) {
  if (!lpbstrPathName) return E_INVALIDARG;
  *lpbstrPathName = nullptr;
  std::lock_guard lock(TableLock());
  const Registration* r = nullptr;
  try {
    r = Find(guid, wMaj, wMin, lcid);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  if (!r) return TYPE_E_LIBNOTREGISTERED;
  *lpbstrPathName = SysAllocStringLen(r->path.data(), UINT(r->path.size()));
  return *lpbstrPathName ? S_OK : E_OUTOFMEMORY;
}

WINOLEAUTAPI LoadRegTypeLib(REFGUID rguid, WORD wVerMajor, WORD wVerMinor, LCID lcid, ITypeLib** pptlib) {
  if (!pptlib) return E_INVALIDARG;
  *pptlib = nullptr;
  BSTR path = nullptr;
  HRESULT hr = QueryPathOfRegTypeLib(rguid, wVerMajor, wVerMinor, lcid, &path);
  if (hr == TYPE_E_LIBNOTREGISTERED && rguid == quenbrook::typelib::kStdOle2Libid && wVerMajor == 2 &&
      wVerMinor == 0) {
    // The platform's own stdole2 stands in while no other is registered.
    size_t size = 0;
    const uint8_t* image = quenbrook::typelib::StdOle2Image(&size);
    return quenbrook::typelib::LoadTypeLibFromImage(image, size, pptlib);
  }
  if (FAILED(hr)) return hr;
  hr = LoadTypeLibEx(path, REGKIND_NONE, pptlib);
  SysFreeString(path);
  return hr;
}
