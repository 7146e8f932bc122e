// Registering: keys are created (a ForceRemove key that exists is deleted with everything
// under it first; a Delete key is only deleted), default and named values written.
// Unregistering: an item's sub-items first; named values deleted; a key deleted when no
// subkeys are left, unless it is NoRemove; what does not exist is passed over.
#include "script_runner.h"

#include <ktmw32.h>

namespace quenbrook::registrar {

namespace {

// Applies a parsed script to the registry inside one transaction. RunScript opens each block's
// root with OpenRoot, walks its items with RegisterItems or UnregisterItems, and commits or rolls
// back at the end. Both walkers recurse with the opened key as the new parent and return the first
// status they do not accept, which stops the whole script. OpenKey closes its handle when its
// scope ends, so the walk holds one handle per nesting level.
HRESULT FromStatus(LONG status) { return status == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(status); }

class OpenKey {
 public:
  OpenKey() = default;
  ~OpenKey() {
    if (key_) RegCloseKey(key_);
  }
  OpenKey(const OpenKey&) = delete;
  OpenKey& operator=(const OpenKey&) = delete;
  // Call this only while no handle is held; a held one would be overwritten and never closed.
  HKEY* out() { return &key_; }
  operator HKEY() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

bool Missing(LONG status) { return status == ERROR_FILE_NOT_FOUND || status == ERROR_PATH_NOT_FOUND; }

// A null name writes the key's default value.
LONG SetValue(HKEY key, LPCWSTR name, const ScriptValue& value) {
  return RegSetValueExW(key, name, 0, value.type, value.data.data(), static_cast<DWORD>(value.data.size()));
}

LONG DeleteTreeIfPresent(HKEY parent, const std::u16string& name) {
  const LONG status = RegDeleteTreeW(parent, name.c_str());
  return Missing(status) ? ERROR_SUCCESS : status;
}

LONG RegisterItems(HKEY parent, const std::vector<ScriptItem>& items) {
  for (const ScriptItem& item : items) {
    LONG status = ERROR_SUCCESS;
    if (item.isValue) {
      status = SetValue(parent, item.name.c_str(), item.value);
    } else if (item.mark == Mark::Delete) {
      // Items nested under a Delete key are not visited.
      status = DeleteTreeIfPresent(parent, item.name);
    } else {
      // The old tree has to go before the create, or the delete would take the new key with it. If
      // it fails, status keeps the steps below from running.
      if (item.mark == Mark::ForceRemove) status = DeleteTreeIfPresent(parent, item.name);
      OpenKey key;
      if (status == ERROR_SUCCESS)
        status = RegCreateKeyExW(parent, item.name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.out(), nullptr);
      if (status == ERROR_SUCCESS && item.hasValue) status = SetValue(key, nullptr, item.value);
      if (status == ERROR_SUCCESS) status = RegisterItems(key, item.children);
    }
    if (status != ERROR_SUCCESS) return status;
  }
  return ERROR_SUCCESS;
}

LONG HasSubkeys(HKEY key, bool& has) {
  WCHAR name[256];
  DWORD length = 256;
  const LONG status = RegEnumKeyExW(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr);
  // One entry at index 0 settles the question. ERROR_MORE_DATA counts too, since a subkey whose
  // name does not fit the buffer still exists.
  has = status == ERROR_SUCCESS || status == ERROR_MORE_DATA;
  return (has || status == ERROR_NO_MORE_ITEMS) ? ERROR_SUCCESS : status;
}

// Delete keys are passed over, and ForceRemove is treated like no mark, so no whole tree is
// deleted here. A key's default value is not removed by itself, only together with its key.
LONG UnregisterItems(HKEY parent, const std::vector<ScriptItem>& items) {
  for (const ScriptItem& item : items) {
    LONG status = ERROR_SUCCESS;
    if (item.isValue) {
      status = RegDeleteValueW(parent, item.name.c_str());
      if (Missing(status)) status = ERROR_SUCCESS;
    } else if (item.mark != Mark::Delete) {
      bool remove = false;
      {
        // The inner scope closes this handle before RegDeleteKeyW is called on the key.
        OpenKey key;
        status = RegOpenKeyExW(parent, item.name.c_str(), 0, KEY_ALL_ACCESS, key.out());
        if (Missing(status)) continue;
        if (status == ERROR_SUCCESS) status = UnregisterItems(key, item.children);
        bool subkeys = true;
        // Asked after the sub-items are gone, so a key whose only subkeys were removed by this
        // script counts as empty. Values do not count: a key left with values but no subkeys is
        // deleted along with them.
        if (status == ERROR_SUCCESS && item.mark != Mark::NoRemove) status = HasSubkeys(key, subkeys);
        remove = status == ERROR_SUCCESS && item.mark != Mark::NoRemove && !subkeys;
      }
      if (remove) status = RegDeleteKeyW(parent, item.name.c_str());
    }
    if (status != ERROR_SUCCESS) return status;
  }
  return ERROR_SUCCESS;
}

// The key a root block's items go under, opened in the transaction. Unregistering never
// creates it; a root that is missing then has nothing to remove (`present` false).
LONG OpenRoot(Root root, const RunOptions& options, HANDLE transaction, HKEY* key, bool& present) {
  HKEY base = HKEY_LOCAL_MACHINE;
  LPCWSTR path = u"";
  switch (root) {
    case Root::ClassesRoot:
      // The block goes to one definite Software\Classes key and not through the merged
      // HKEY_CLASSES_ROOT view. The other two roots ignore perUser.
      base = options.perUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
      path = u"Software\\Classes";
      break;
    case Root::CurrentUser: base = HKEY_CURRENT_USER; break;
    case Root::LocalMachine: break;
  }
  present = true;
  if (options.registering)
    return RegCreateKeyTransactedW(base, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key, nullptr, transaction,
                                   nullptr);
  const LONG status = RegOpenKeyTransactedW(base, path, 0, KEY_ALL_ACCESS, key, transaction, nullptr);
  if (Missing(status)) {
    present = false;
    return ERROR_SUCCESS;
  }
  return status;
}

}  // namespace

HRESULT RunScript(const Script& script, const RunOptions& options) {
  HANDLE transaction = CreateTransaction(nullptr, nullptr, 0, 0, 0, 0, nullptr);
  if (transaction == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // HRESULT_FROM_WIN32(0) is S_OK, so a failure that left no error code needs E_FAIL to be seen
    // as one.
    return error != ERROR_SUCCESS ? HRESULT_FROM_WIN32(error) : E_FAIL;
  }
  LONG status = ERROR_SUCCESS;
  for (const RootBlock& block : script.blocks) {
    OpenKey root;
    bool present = true;
    status = OpenRoot(block.root, options, transaction, root.out(), present);
    if (status == ERROR_SUCCESS && present)
      status = options.registering ? RegisterItems(root, block.items) : UnregisterItems(root, block.items);
    if (status != ERROR_SUCCESS) break;
  }
  // Taken before the rollback, so the caller gets the error that stopped the script. A script
  // without blocks arrives here with ERROR_SUCCESS and commits an empty transaction.
  HRESULT hr = FromStatus(status);
  if (status == ERROR_SUCCESS) {
    if (!CommitTransaction(transaction)) hr = HRESULT_FROM_WIN32(GetLastError());
  } else {
    RollbackTransaction(transaction);
  }
  CloseHandle(transaction);
  return hr;
}

}  // namespace quenbrook::registrar
