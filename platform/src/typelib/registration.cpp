// Type library registration in the registry, under the class root of the machine
// (HKEY_LOCAL_MACHINE\Software\Classes) or of the user for the ...ForUser forms:
//   TypeLib\{LIBID}\<major>.<minor>          = the library's help string
//     <lcid>\<win32|win64|win16|mac>         = the library's path
//     FLAGS                                  = the library flags, in decimal
//     HELPDIR                                = the help directory
//   Interface\{IID}                          = the interface's name, for each automation
//     ProxyStubClsid, ProxyStubClsid32       = {00020424-0000-0000-C000-000000000046}
//     TypeLib                                = {LIBID}, value Version = <major>.<minor>
// Versions and locales are written in hexadecimal. One registration or unregistration is one
// registry transaction. Lookups read through HKEY_CLASSES_ROOT, so the user's come first.
#include "../guarded_call.h"
#include "builtin_libraries.h"

#include <ktmw32.h>
#include <objbase.h>
#include <windows.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

const char16_t* const kAutomationProxy = u"{00020424-0000-0000-C000-000000000046}";

class Key {
 public:
  Key() = default;
  ~Key() { reset(); }
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  // Closes a handle already held, so one Key can serve several open calls without leaking the
  // earlier one. The pointer is meant to be filled by a registry call at once.
  HKEY* out() {
    reset();
    return &key_;
  }
  // Lends the handle without giving up ownership, so a caller must not close it or use it after
  // this Key is reset or destroyed.
  operator HKEY() const { return key_; }
  void reset() {
    if (key_) RegCloseKey(key_);
    key_ = nullptr;
  }

 private:
  HKEY key_ = nullptr;
};

// Both codes mean that some part of the path does not exist. Callers use this to tell an absent
// key, which is often an acceptable answer, from a registry call that really failed.
bool Missing(LONG status) { return status == ERROR_FILE_NOT_FOUND || status == ERROR_PATH_NOT_FOUND; }

// Lower case, with no prefix or leading zeros. Remainders come lowest digit first, so each goes in
// at the front: 0x409 grows as "9", "09", "409". The body runs once even for 0, which gives "0"
// and not an empty key name.
std::u16string Hex(unsigned value) {
  static const char16_t digits[] = u"0123456789abcdef";
  std::u16string text;
  do {
    text.insert(text.begin(), digits[value % 16]);
    value /= 16;
  } while (value != 0);
  return text;
}

// Works like Hex in base ten, and also gives "0" for zero.
std::u16string Decimal(unsigned value) {
  std::u16string text;
  do {
    text.insert(text.begin(), static_cast<char16_t>(u'0' + value % 10));
    value /= 10;
  } while (value != 0);
  return text;
}

// Parses hexadecimal digits; false on anything else or an empty text.
bool ParseHex(std::u16string_view text, unsigned& value) {
  if (text.empty() || text.size() > 8) return false;
  value = 0;
  for (char16_t c : text) {
    unsigned d;
    if (c >= u'0' && c <= u'9')
      d = c - u'0';
    else if (c >= u'a' && c <= u'f')
      d = c - u'a' + 10;
    else if (c >= u'A' && c <= u'F')
      d = c - u'A' + 10;
    else
      return false;
    value = value * 16 + d;
  }
  return true;
}

// Each half is converted on its own, so major 2 and minor 10 give "2.a". FindPath parses key names
// back from this same form.
std::u16string VersionText(WORD major, WORD minor) { return Hex(major) + u"." + Hex(minor); }

// StringFromGUID2 counts the terminator: the braced form has 38 characters, the call returns 39,
// and n - 1 drops the null. A return of 0 becomes an empty string.
std::u16string GuidText(REFGUID guid) {
  OLECHAR text[40];
  const int n = StringFromGUID2(guid, text, 40);
  return n > 0 ? std::u16string(text, static_cast<size_t>(n - 1)) : std::u16string();
}

// Null for a value outside the enumeration. Register and Unregister turn that into E_INVALIDARG
// before they open a transaction.
const char16_t* SyskindName(SYSKIND syskind) {
  switch (syskind) {
    case SYS_WIN16: return u"win16";
    case SYS_WIN32: return u"win32";
    case SYS_MAC: return u"mac";
    case SYS_WIN64: return u"win64";
  }
  return nullptr;
}

size_t Length(LPCOLESTR text) {
  size_t n = 0;
  while (text[n]) ++n;
  return n;
}

// A null name writes the key's default value. The view need not be terminated, so it is first
// copied into a string that is. The size is in bytes and counts the terminator: "win32" is stored
// as (5 + 1) * 2 = 12 bytes.
LONG SetString(HKEY key, LPCWSTR name, std::u16string_view value) {
  const std::u16string text(value);
  return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                        static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
}

// A string value; ERROR_FILE_NOT_FOUND when missing, ERROR_INVALID_DATA when not text.
LONG ReadString(HKEY key, LPCWSTR subkey, LPCWSTR name, std::u16string& value) {
  // Owns the subkey until the function returns, while key below only borrows its handle. With a
  // null subkey the value is read from the caller's key, which stays open.
  Key opened;
  if (subkey) {
    const LONG status = RegOpenKeyExW(key, subkey, 0, KEY_QUERY_VALUE, opened.out());
    if (status != ERROR_SUCCESS) return status;
    key = opened;
  }
  DWORD type = 0, size = 0;
  // The first query fetches only the type and the size, so that a value that is not text is
  // refused before a buffer is made.
  LONG status = RegQueryValueExW(key, name, nullptr, &type, nullptr, &size);
  if (status != ERROR_SUCCESS) return status;
  if (type != REG_SZ && type != REG_EXPAND_SZ) return ERROR_INVALID_DATA;
  // The extra unit covers an odd byte count and a value stored without a terminator. A 10-byte
  // "win32" gets 6 units, the second query reports 10 bytes, and the text is cut to 5 units.
  std::u16string text(size / sizeof(char16_t) + 1, u'\0');
  size = static_cast<DWORD>(text.size() * sizeof(char16_t));
  status = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size);
  if (status != ERROR_SUCCESS) return status;
  // Stored text may end in no null, one or several, so the reported size sets the length first and
  // trailing nulls are stripped after it. The caller's value changes only on success.
  text.resize(size / sizeof(char16_t));
  while (!text.empty() && text.back() == 0) text.pop_back();
  value = std::move(text);
  return ERROR_SUCCESS;
}

// Gathers all names before the caller acts on them. Enumeration goes by index, so deleting keys
// while it runs would shift the rest and skip some. On failure the names read so far stay in the
// vector.
LONG SubkeyNames(HKEY key, std::vector<std::u16string>& names) {
  names.clear();
  for (DWORD i = 0;; ++i) {
    WCHAR name[256];
    // Must be set again on each turn: the call takes the buffer size here and replaces it with the
    // name's length without the terminator. Registry key names have at most 255 characters, so 256
    // units are enough.
    DWORD length = 256;
    const LONG status = RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_NO_MORE_ITEMS) return ERROR_SUCCESS;
    if (status != ERROR_SUCCESS) return status;
    names.emplace_back(name, length);
  }
}

// Folds only a to z, which is enough for the GUIDs, hexadecimal versions and fixed key names
// compared here.
bool SameText(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i], y = b[i];
    if (x >= u'a' && x <= u'z') x = static_cast<char16_t>(x - 32);
    if (y >= u'a' && y <= u'z') y = static_cast<char16_t>(y - 32);
    if (x != y) return false;
  }
  return true;
}

// Registry functions return their error code directly, so GetLastError plays no part here.
HRESULT FromStatus(LONG status) { return status == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(status); }

// Runs work on the class root of the machine or the user inside one registry transaction,
// committed only when the work succeeds.
HRESULT InTransaction(bool perUser, const std::function<HRESULT(HKEY classes)>& work) {
  HANDLE transaction = CreateTransaction(nullptr, nullptr, 0, 0, 0, 0, nullptr);
  if (transaction == INVALID_HANDLE_VALUE) return HRESULT_FROM_WIN32(GetLastError());
  HRESULT hr;
  {
    Key classes;
    hr = FromStatus(RegCreateKeyTransactedW(perUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE, u"Software\\Classes", 0,
                                            nullptr, 0, KEY_ALL_ACCESS, nullptr, classes.out(), nullptr, transaction,
                                            nullptr));
    if (SUCCEEDED(hr)) hr = work(classes);
  }
  if (SUCCEEDED(hr)) {
    if (!CommitTransaction(transaction)) hr = HRESULT_FROM_WIN32(GetLastError());
  } else {
    RollbackTransaction(transaction);
  }
  CloseHandle(transaction);
  return hr;
}

// A copy of what Register needs from a type, so that no ITypeInfo has to stay open while the
// registry is written.
struct LibraryInterface {
  GUID iid;
  std::u16string name;
};

// The interfaces automation reaches: dispinterfaces and dual or automation-compatible ones.
HRESULT AutomationInterfaces(ITypeLib* lib, std::vector<LibraryInterface>& interfaces) {
  const UINT count = lib->GetTypeInfoCount();
  for (UINT i = 0; i < count; ++i) {
    ITypeInfo* info = nullptr;
    if (FAILED(lib->GetTypeInfo(i, &info)) || info == nullptr) continue;
    TYPEATTR* attr = nullptr;
    if (SUCCEEDED(info->GetTypeAttr(&attr)) && attr != nullptr) {
      const bool automation =
          attr->typekind == TKIND_DISPATCH ||
          (attr->typekind == TKIND_INTERFACE && (attr->wTypeFlags & (TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION)) != 0);
      const GUID iid = attr->guid;
      info->ReleaseTypeAttr(attr);
      if (automation) {
        BSTR name = nullptr;
        info->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr);
        bool known = false;
        for (const LibraryInterface& existing : interfaces) known = known || IsEqualGUID(existing.iid, iid);
        if (!known) interfaces.push_back(LibraryInterface{iid, name ? std::u16string(name) : std::u16string()});
        SysFreeString(name);
      }
    }
    info->Release();
  }
  return S_OK;
}

HRESULT Register(ITypeLib* ptlib, LPCOLESTR path, LPCOLESTR helpDir, bool perUser) {
  if (!ptlib || !path) return E_INVALIDARG;
  TLIBATTR* attr = nullptr;
  HRESULT hr = ptlib->GetLibAttr(&attr);
  if (FAILED(hr)) return hr;
  // TLIBATTR holds no pointers, so this copy stays valid after the original is released.
  const TLIBATTR lib = *attr;
  ptlib->ReleaseTLibAttr(attr);
  const char16_t* syskind = SyskindName(lib.syskind);
  if (syskind == nullptr) return E_INVALIDARG;
  return quenbrook::platform::GuardedCall(
      [&] {
        BSTR docString = nullptr;
        // The help string is optional: when it cannot be read, the version key gets an empty
        // default value and registration goes on.
        if (FAILED(ptlib->GetDocumentation(-1, nullptr, &docString, nullptr, nullptr))) docString = nullptr;
        const std::u16string help = docString ? std::u16string(docString) : std::u16string();
        SysFreeString(docString);
        // The library is read completely before the transaction is opened, and the callback below
        // works only with these copies.
        std::vector<LibraryInterface> interfaces;
        AutomationInterfaces(ptlib, interfaces);
        const std::u16string libid = GuidText(lib.guid), version = VersionText(lib.wMajorVerNum, lib.wMinorVerNum);
        const std::u16string filePath(path, Length(path));
        const std::u16string helpDirectory = helpDir ? std::u16string(helpDir, Length(helpDir)) : std::u16string();
        return InTransaction(perUser, [&](HKEY classes) -> HRESULT {
          Key versionKey, locale, target, flags, helpdir;
          const std::u16string versionPath = u"TypeLib\\" + libid + u"\\" + version;
          // From here on each step runs only while s is ERROR_SUCCESS. The first failure is
          // therefore the status that reaches InTransaction, which then does not commit.
          LONG s = RegCreateKeyExW(classes, versionPath.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                   versionKey.out(), nullptr);
          if (s == ERROR_SUCCESS) s = SetString(versionKey, nullptr, help);
          // For LCID 0x409 and SYS_WIN32 this is "409\win32". RegCreateKeyExW creates missing keys
          // along the path, so the locale key needs no call of its own.
          const std::u16string targetPath = Hex(lib.lcid) + u"\\" + syskind;
          if (s == ERROR_SUCCESS)
            s = RegCreateKeyExW(versionKey, targetPath.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, target.out(),
                                nullptr);
          if (s == ERROR_SUCCESS) s = SetString(target, nullptr, filePath);
          if (s == ERROR_SUCCESS)
            s = RegCreateKeyExW(versionKey, u"FLAGS", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, flags.out(), nullptr);
          if (s == ERROR_SUCCESS) s = SetString(flags, nullptr, Decimal(lib.wLibFlags));
          if (s == ERROR_SUCCESS)
            s = RegCreateKeyExW(versionKey, u"HELPDIR", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, helpdir.out(), nullptr);
          if (s == ERROR_SUCCESS) s = SetString(helpdir, nullptr, helpDirectory);
          for (const LibraryInterface& i : interfaces) {
            if (s != ERROR_SUCCESS) break;
            // Declared inside the loop so that the four handles are closed before the next
            // interface is handled.
            Key key, stub, stub32, typeLib;
            const std::u16string keyPath = u"Interface\\" + GuidText(i.iid);
            RegDeleteTreeW(classes, keyPath.c_str());  // nothing stale of an earlier registration stays
            s = RegCreateKeyExW(classes, keyPath.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.out(), nullptr);
            if (s == ERROR_SUCCESS) s = SetString(key, nullptr, i.name);
            if (s == ERROR_SUCCESS)
              s = RegCreateKeyExW(key, u"ProxyStubClsid", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, stub.out(), nullptr);
            if (s == ERROR_SUCCESS) s = SetString(stub, nullptr, kAutomationProxy);
            if (s == ERROR_SUCCESS)
              s = RegCreateKeyExW(key, u"ProxyStubClsid32", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, stub32.out(),
                                  nullptr);
            if (s == ERROR_SUCCESS) s = SetString(stub32, nullptr, kAutomationProxy);
            if (s == ERROR_SUCCESS)
              s = RegCreateKeyExW(key, u"TypeLib", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, typeLib.out(), nullptr);
            if (s == ERROR_SUCCESS) s = SetString(typeLib, nullptr, libid);
            if (s == ERROR_SUCCESS) s = SetString(typeLib, u"Version", version);
          }
          return FromStatus(s);
        });
      },
      E_OUTOFMEMORY);
}

// Deletes `path` below `parent` when it has no subkeys other than those named in `besides`.
LONG DeleteIfEmpty(HKEY parent, const std::u16string& path, std::initializer_list<const char16_t*> besides) {
  Key key;
  LONG s = RegOpenKeyExW(parent, path.c_str(), 0, KEY_READ, key.out());
  if (Missing(s)) return ERROR_SUCCESS;
  if (s != ERROR_SUCCESS) return s;
  std::vector<std::u16string> names;
  s = SubkeyNames(key, names);
  if (s != ERROR_SUCCESS) return s;
  // The first subkey not listed in besides ends the call with success and leaves the key in place,
  // since something still uses it. Values in the key are not looked at and do not keep it.
  for (const std::u16string& name : names) {
    bool ignored = false;
    for (const char16_t* b : besides) ignored = ignored || SameText(name, b);
    if (!ignored) return ERROR_SUCCESS;
  }
  // The handle is closed before its key is deleted. The whole tree goes, because subkeys named in
  // besides, such as FLAGS, may still be there.
  key.reset();
  return RegDeleteTreeW(parent, path.c_str());
}

HRESULT Unregister(REFGUID libID, WORD major, WORD minor, LCID lcid, SYSKIND syskind, bool perUser) {
  const char16_t* syskindName = SyskindName(syskind);
  if (syskindName == nullptr) return E_INVALIDARG;
  return quenbrook::platform::GuardedCall(
      [&] {
        const std::u16string libid = GuidText(libID), version = VersionText(major, minor);
        const std::u16string libPath = u"TypeLib\\" + libid, versionPath = libPath + u"\\" + version;
        const std::u16string localePath = versionPath + u"\\" + Hex(lcid);
        const std::u16string targetPath = localePath + u"\\" + syskindName;
        return InTransaction(perUser, [&](HKEY classes) -> HRESULT {
          Key target;
          // Proves that this locale and platform are registered before anything is changed. If
          // they are not, the call fails with the interfaces untouched.
          LONG s = RegOpenKeyExW(classes, targetPath.c_str(), 0, KEY_READ, target.out());
          if (Missing(s)) return TYPE_E_REGISTRYACCESS;
          if (s != ERROR_SUCCESS) return FromStatus(s);
          target.reset();
          // The interfaces that name this library and version.
          Key interfaces;
          s = RegOpenKeyExW(classes, u"Interface", 0, KEY_ALL_ACCESS, interfaces.out());
          if (s == ERROR_SUCCESS) {
            std::vector<std::u16string> names;
            s = SubkeyNames(interfaces, names);
            for (const std::u16string& name : names) {
              if (s != ERROR_SUCCESS) break;
              const std::u16string typeLibPath = name + u"\\TypeLib";
              std::u16string named, namedVersion;
              // An interface without a TypeLib key or a Version value cannot belong to this
              // library, so it is passed over and does not count as an error.
              if (ReadString(interfaces, typeLibPath.c_str(), nullptr, named) != ERROR_SUCCESS) continue;
              if (ReadString(interfaces, typeLibPath.c_str(), u"Version", namedVersion) != ERROR_SUCCESS) continue;
              // Both values must match: an interface since registered for version 2.1 survives the
              // removal of 2.0.
              if (SameText(named, libid) && SameText(namedVersion, version))
                s = RegDeleteTreeW(interfaces, name.c_str());
            }
          } else if (Missing(s)) {
            // Without an Interface key there is nothing to remove, and the library's own keys
            // still have to go.
            s = ERROR_SUCCESS;
          }
          // The order runs from the innermost key outward, because each DeleteIfEmpty looks at
          // what the step before it left. If "409\win64" exists beside "409\win32", removing win32
          // leaves the locale key, and with it the version and library keys.
          if (s == ERROR_SUCCESS) s = RegDeleteTreeW(classes, targetPath.c_str());
          if (s == ERROR_SUCCESS) s = DeleteIfEmpty(classes, localePath, {});
          if (s == ERROR_SUCCESS) s = DeleteIfEmpty(classes, versionPath, {u"FLAGS", u"HELPDIR"});
          if (s == ERROR_SUCCESS) s = DeleteIfEmpty(classes, libPath, {});
          return FromStatus(s);
        });
      },
      E_OUTOFMEMORY);
}

// The registered path: the version asked for, else the greatest minor version above it with
// the same major; in it the locale asked for, then its primary language, then neutral.
HRESULT FindPath(REFGUID libid, WORD major, WORD minor, LCID lcid, std::u16string& path) {
  Key library;
  const std::u16string libPath = u"TypeLib\\" + GuidText(libid);
  LONG s = RegOpenKeyExW(HKEY_CLASSES_ROOT, libPath.c_str(), 0, KEY_READ, library.out());
  if (Missing(s)) return TYPE_E_LIBNOTREGISTERED;
  if (s != ERROR_SUCCESS) return TYPE_E_REGISTRYACCESS;
  std::vector<std::u16string> names;
  if (SubkeyNames(library, names) != ERROR_SUCCESS) return TYPE_E_REGISTRYACCESS;
  // The version asked for goes first whether or not it is registered, as a missing one simply
  // fails to read below. Asked for 2.1 with 2.0, 2.3 and 2.a present, the list ends up as 1, 10,
  // 3.
  std::vector<WORD> versions{minor};
  for (const std::u16string& name : names) {
    const size_t dot = name.find(u'.');
    unsigned ma = 0, mi = 0;
    if (dot == std::u16string::npos || !ParseHex(std::u16string_view(name).substr(0, dot), ma) ||
        !ParseHex(std::u16string_view(name).substr(dot + 1), mi))
      continue;
    // The upper limit protects the cast: "2.10001" parses to 0x10001 and would otherwise become
    // minor version 1.
    if (ma == major && mi > minor && mi <= 0xFFFF) versions.push_back(static_cast<WORD>(mi));
  }
  // Sorting starts at the second element so that the version asked for keeps its place at the
  // front.
  std::sort(versions.begin() + 1, versions.end(), std::greater<WORD>());
  // For 0x409 the list is 0x409, 0x9, 0. The mask keeps the low ten bits, which hold the primary
  // language.
  const WORD lcids[] = {WORD(lcid), WORD(lcid & 0x3FF), 0};
  for (WORD v : versions)
    for (WORD l : lcids)
      for (const char16_t* kind : {u"win32", u"win64"}) {
        // Version is the outermost loop, so the version asked for in the neutral locale wins over
        // a later one in the locale asked for. Within one version and locale, win32 is tried
        // before win64.
        const std::u16string target = VersionText(major, v) + u"\\" + Hex(l) + u"\\" + kind;
        std::u16string found;
        s = ReadString(library, target.c_str(), nullptr, found);
        // An empty path is treated as no registration, and the search goes on.
        if (s == ERROR_SUCCESS && !found.empty()) {
          path = std::move(found);
          return S_OK;
        }
        // Entries that are absent or not text let the search continue. Other errors end it, so
        // that denied access, for example, is not reported as an unregistered library.
        if (s != ERROR_SUCCESS && !Missing(s) && s != ERROR_INVALID_DATA) return TYPE_E_REGISTRYACCESS;
      }
  return TYPE_E_LIBNOTREGISTERED;
}

}  // namespace

WINOLEAUTAPI RegisterTypeLib(ITypeLib* ptlib, LPCOLESTR szFullPath, LPCOLESTR szHelpDir) {
  return Register(ptlib, szFullPath, szHelpDir, false);
}

WINOLEAUTAPI RegisterTypeLibForUser(ITypeLib* ptlib, OLECHAR* szFullPath, OLECHAR* szHelpDir) {
  return Register(ptlib, szFullPath, szHelpDir, true);
}

WINOLEAUTAPI UnRegisterTypeLib(REFGUID libID, WORD wVerMajor, WORD wVerMinor, LCID lcid, SYSKIND syskind) {
  return Unregister(libID, wVerMajor, wVerMinor, lcid, syskind, false);
}

WINOLEAUTAPI UnRegisterTypeLibForUser(REFGUID libID, WORD wMajorVerNum, WORD wMinorVerNum, LCID lcid, SYSKIND syskind) {
  return Unregister(libID, wMajorVerNum, wMinorVerNum, lcid, syskind, true);
}

WINOLEAUTAPI QueryPathOfRegTypeLib(REFGUID guid, USHORT wMaj, USHORT wMin, LCID lcid, LPBSTR lpbstrPathName) {
  if (!lpbstrPathName) return E_INVALIDARG;
  *lpbstrPathName = nullptr;
  // The BSTR is made only after FindPath succeeds, so the caller's pointer stays null on each
  // failure. On success the caller owns the string and frees it with SysFreeString.
  std::u16string path;
  const HRESULT hr =
      quenbrook::platform::GuardedCall([&] { return FindPath(guid, wMaj, wMin, lcid, path); }, E_OUTOFMEMORY);
  if (FAILED(hr)) return hr;
  *lpbstrPathName = SysAllocStringLen(path.data(), UINT(path.size()));
  return *lpbstrPathName ? S_OK : E_OUTOFMEMORY;
}

WINOLEAUTAPI LoadRegTypeLib(REFGUID rguid, WORD wVerMajor, WORD wVerMinor, LCID lcid, ITypeLib** pptlib) {
  if (!pptlib) return E_INVALIDARG;
  *pptlib = nullptr;
  BSTR path = nullptr;
  HRESULT hr = QueryPathOfRegTypeLib(rguid, wVerMajor, wVerMinor, lcid, &path);
  if (hr == TYPE_E_LIBNOTREGISTERED && rguid == quenbrook::typelib::kStdOle2Libid && wVerMajor == 2 && wVerMinor == 0) {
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
