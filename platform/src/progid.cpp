// ProgIDs, read from the class registrations under HKEY_CLASSES_ROOT: a ProgID's key names
// its class in its CLSID subkey, or names its current version in CurVer; a class's key names
// its ProgID in its ProgID subkey. A ProgID's class is kept for the process while the
// registry stays unchanged (activation/class_lookups.h).
#include <objbase.h>

#include <cstring>
#include <optional>
#include <string>

#include "guarded_call.h"
#include "activation/class_lookups.h"
#include "activation/class_registry.h"

using namespace quenbrook::activation;

namespace {

// How many CurVer links a lookup follows; more means a loop.
constexpr int kMostCurrentVersions = 8;

// The text is joined into a registry path, so a backslash would reach a key below or beside the
// ProgID's own.
bool ValidProgId(const std::u16string& progId) {
  if (progId.empty() || progId.size() > 255) return false;
  for (char16_t c : progId)
    if (c == u'\\' || c < 0x20) return false;
  return true;
}

HRESULT ClassOfProgId(std::u16string progId, CLSID& clsid) {
  // Hop 0 looks at the ProgID asked for and each later hop at a CurVer target, so nine keys are
  // tried at most. A loop such as A to B to A therefore ends in CO_E_CLASSSTRING instead of
  // running on.
  for (int hop = 0; hop <= kMostCurrentVersions; ++hop) {
    if (!ValidProgId(progId)) return CO_E_CLASSSTRING;
    std::u16string text;
    LONG status = ReadClassString(progId + u"\\CLSID", nullptr, text);
    if (status == ERROR_SUCCESS) return SUCCEEDED(CLSIDFromString(text.c_str(), &clsid)) ? S_OK : CO_E_CLASSSTRING;
    // Only a missing CLSID or ERROR_INVALID_DATA lets the lookup go on to CurVer; another failure
    // is reported as a read error, not as an unknown class.
    if (!IsMissing(status) && status != ERROR_INVALID_DATA) return REGDB_E_READREGDB;
    status = ReadClassString(progId + u"\\CurVer", nullptr, text);
    if (IsMissing(status) || status == ERROR_INVALID_DATA) return CO_E_CLASSSTRING;
    if (status != ERROR_SUCCESS) return REGDB_E_READREGDB;
    progId = std::move(text);
  }
  return CO_E_CLASSSTRING;
}

}  // namespace

WINOLEAPI ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* lplpszProgID) {
  if (!lplpszProgID) return E_INVALIDARG;
  *lplpszProgID = nullptr;
  return quenbrook::platform::GuardedCall(
      [&] {
        std::u16string progId;
        const LONG status = ReadClassString(ClassKeyPath(clsid, u"ProgID"), nullptr, progId);
        if (IsMissing(status) || status == ERROR_INVALID_DATA || (status == ERROR_SUCCESS && progId.empty()))
          return REGDB_E_CLASSNOTREG;
        if (status != ERROR_SUCCESS) return REGDB_E_READREGDB;
        // The terminator is counted too: a ProgID of 5 characters takes 12 bytes. The caller owns
        // the block and frees it with CoTaskMemFree.
        const size_t bytes = (progId.size() + 1) * sizeof(OLECHAR);
        auto* copy = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
        if (!copy) return E_OUTOFMEMORY;
        std::memcpy(copy, progId.c_str(), bytes);
        *lplpszProgID = copy;
        return S_OK;
      },
      E_OUTOFMEMORY);
}

WINOLEAPI CLSIDFromProgID(LPCOLESTR lpszProgID, LPCLSID lpclsid) {
  if (!lpszProgID || !lpclsid) return E_INVALIDARG;
  *lpclsid = GUID_NULL;
  return quenbrook::platform::GuardedCall(
      [&] {
        static auto* kept = new KeptLookups<std::u16string, CLSID>();
        const std::u16string progId(lpszProgID);
        const LookupStamp stamp = StampNow();
        if (std::optional<CLSID> known = kept->Find(stamp, progId)) {
          *lpclsid = *known;
          return S_OK;
        }
        CLSID found = GUID_NULL;
        const HRESULT hr = ClassOfProgId(progId, found);
        if (FAILED(hr)) return hr;
        kept->Keep(stamp, progId, found);
        *lpclsid = found;
        return S_OK;
      },
      E_OUTOFMEMORY);
}
