// Setting, reading, deleting and listing values. A null or empty name is the key's
// default value.
#include <windows.h>

#include <cstring>

#include "class_view.h"
#include "handles.h"
#include "names.h"
#include "sql.h"
#include "tree.h"

using namespace quenbrook::registry;

namespace {

LONG valueName(LPCWSTR name, Name& out) {
  // lstrlenW answers 0 for null, so a null name and an empty one both become the same empty Name.
  // The limit counts UTF-16 units without the terminator.
  const size_t length = static_cast<size_t>(lstrlenW(name));
  if (length > kMaxValueNameLength) return ERROR_INVALID_PARAMETER;
  out = makeName(std::u16string_view(name ? name : u"", length));
  return ERROR_SUCCESS;
}

// The key a value call works on, checked for the access it needs. The class root's values
// are those of the classes key it reads first (a write makes the machine's when neither
// store has one).
LONG valueKey(HKEY hKey, REGSAM needed, KeyObject& key) {
  LONG status = findKey(hKey, key);
  if (status != ERROR_SUCCESS) return status;
  // Every requested right must be present, not just one of them.
  if ((key.access & needed) != needed) return ERROR_ACCESS_DENIED;
  // Only a class root without a row of its own needs placing; a class key that already has an id
  // goes straight on.
  if (!key.classView || key.id != 0) return ERROR_SUCCESS;
  status = placeClassRoot(key, (needed & KEY_SET_VALUE) != 0);
  return status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS
                                        : status;  // no classes: the calls answer as for a key without values
}

// Hands out data the way every query does: size only without a buffer, ERROR_MORE_DATA
// with the size needed when the buffer is short.
LONG giveData(const std::vector<BYTE>& data, LPBYTE lpData, LPDWORD lpcbData) {
  // The callers refuse a data buffer without a size, so a null size here means that neither data
  // nor size is wanted.
  if (lpcbData == nullptr) return ERROR_SUCCESS;
  // Read before the size is overwritten. For a 10-byte value and a capacity of 4, the caller gets
  // 10 back with ERROR_MORE_DATA and no bytes are copied.
  const DWORD capacity = *lpcbData;
  *lpcbData = static_cast<DWORD>(data.size());
  if (lpData == nullptr) return ERROR_SUCCESS;
  if (capacity < data.size()) return ERROR_MORE_DATA;
  // An empty vector may have a null data(), which memcpy must not be given.
  if (!data.empty()) memcpy(lpData, data.data(), data.size());
  return ERROR_SUCCESS;
}

LSTATUS setValue(HKEY hKey, LPCWSTR lpValueName, DWORD dwType, const BYTE* lpData, DWORD cbData) {
  // Null data with a length of 0 is allowed and sets a value without data.
  if (lpData == nullptr && cbData != 0) return ERROR_INVALID_PARAMETER;
  Name name;
  KeyObject key;
  LONG status = valueName(lpValueName, name);
  if (status == ERROR_SUCCESS) status = valueKey(hKey, KEY_SET_VALUE, key);
  if (status != ERROR_SUCCESS) return status;
  // Finding the row, writing the value and renewing the key's time happen in one write call, so
  // the row cannot vanish between the steps.
  return runOnKey(key, true, [&](sqlite3* db) {
    int64_t row = 0;
    LONG s = ownRow(db, key, row);
    if (s != ERROR_SUCCESS) return s;
    // A value set again keeps the spelling of its name and its place in the list.
    Statement upsert(db,
                     "INSERT INTO \"values\"(key, name, folded, type, data) VALUES (?1, ?2, ?3, ?4, ?5)"
                     " ON CONFLICT(key, folded) DO UPDATE SET type = excluded.type, data = excluded.data");
    // The type and the bytes are passed on as given; they are not checked against each other, and
    // no terminator is added to strings.
    s = upsert.bind(1, row)
            .bind(2, name.text)
            .bind(3, name.folded)
            .bind(4, int64_t{dwType})
            .bindBlob(5, lpData, cbData)
            .write();
    return s == ERROR_SUCCESS ? touchRow(db, row) : s;
  });
}

LSTATUS queryValue(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                   LPDWORD lpcbData) {
  if (lpReserved != nullptr || (lpData && !lpcbData)) return ERROR_INVALID_PARAMETER;
  Name name;
  KeyObject key;
  LONG status = valueName(lpValueName, name);
  if (status == ERROR_SUCCESS) status = valueKey(hKey, KEY_QUERY_VALUE, key);
  if (status != ERROR_SUCCESS) return status;
  // The results are gathered in locals and handed out only after the read has succeeded, so a
  // failed lookup leaves the caller's variables untouched.
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
  status = runOnKey(key, false, [&](sqlite3* db) {
    int64_t row = 0;
    const LONG s = ownRow(db, key, row);
    if (s != ERROR_SUCCESS) return s;
    Statement q(db, "SELECT type, data FROM \"values\" WHERE key = ?1 AND folded = ?2");
    q.bind(1, row).bind(2, name.folded);
    // A missing value answers ERROR_FILE_NOT_FOUND, the same as ownRow() gives for a class root
    // without classes.
    if (!q.next()) return q.status() != ERROR_SUCCESS ? q.status() : static_cast<LONG>(ERROR_FILE_NOT_FOUND);
    type = static_cast<DWORD>(q.integer(0));
    data = q.blob(1);
    return static_cast<LONG>(ERROR_SUCCESS);
  });
  if (status != ERROR_SUCCESS) return status;
  // The type is given before the data is tried, so a caller that only asks for the size, or whose
  // buffer is short, still learns it.
  if (lpType) *lpType = type;
  return giveData(data, lpData, lpcbData);
}

LSTATUS deleteValue(HKEY hKey, LPCWSTR lpValueName) {
  Name name;
  KeyObject key;
  LONG status = valueName(lpValueName, name);
  if (status == ERROR_SUCCESS) status = valueKey(hKey, KEY_SET_VALUE, key);
  if (status != ERROR_SUCCESS) return status;
  return runOnKey(key, true, [&](sqlite3* db) {
    int64_t row = 0;
    LONG s = ownRow(db, key, row);
    if (s != ERROR_SUCCESS) return s;
    Statement d(db, "DELETE FROM \"values\" WHERE key = ?1 AND folded = ?2");
    s = d.bind(1, row).bind(2, name.folded).write();
    if (s != ERROR_SUCCESS) return s;
    // sqlite3_changes counts the rows of the latest write, so it must be read before touchRow()
    // runs its UPDATE. Zero means there was no such value, and the key's write time then stays as
    // it was.
    if (sqlite3_changes(db) == 0) return static_cast<LONG>(ERROR_FILE_NOT_FOUND);
    return touchRow(db, row);
  });
}

LSTATUS enumValue(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName, LPDWORD lpReserved,
                  LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
  // Unlike the data, the name cannot be skipped: its buffer and its size are both required.
  if (lpValueName == nullptr || lpcchValueName == nullptr || lpReserved != nullptr || (lpData && !lpcbData)) {
    return ERROR_INVALID_PARAMETER;
  }
  KeyObject key;
  LONG status = valueKey(hKey, KEY_QUERY_VALUE, key);
  if (status != ERROR_SUCCESS) return status;
  std::string name;
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
  status = runOnKey(key, false, [&](sqlite3* db) {
    int64_t row = 0;
    LONG s = ownRow(db, key, row);
    // A class root without classes is listed as a key with no values, so an enumeration ends
    // normally instead of failing.
    if (s == ERROR_FILE_NOT_FOUND) return static_cast<LONG>(ERROR_NO_MORE_ITEMS);
    if (s != ERROR_SUCCESS) return s;
    // Values come in the order of their ids, which setting an existing value again does not
    // change. Index 0 is the first; deleting a value moves those after it down by one, so a loop
    // that deletes as it goes has to allow for that.
    Statement q(db, "SELECT name, type, data FROM \"values\" WHERE key = ?1 ORDER BY id LIMIT 1 OFFSET ?2");
    q.bind(1, row).bind(2, static_cast<int64_t>(dwIndex));
    if (!q.next()) return q.status() != ERROR_SUCCESS ? q.status() : static_cast<LONG>(ERROR_NO_MORE_ITEMS);
    name = q.text(0);
    type = static_cast<DWORD>(q.integer(1));
    data = q.blob(2);
    return static_cast<LONG>(ERROR_SUCCESS);
  });
  if (status != ERROR_SUCCESS) return status;
  // The store keeps names as UTF-8, while the caller's sizes count UTF-16 units, so the length is
  // measured only after conversion.
  const std::u16string wide = fromUtf8(name);
  // The size passed in includes the terminator and the one given back does not: "Path" needs 5 and
  // returns 4. If the buffer is too short, nothing is written, not even the size.
  if (wide.size() + 1 > *lpcchValueName) return ERROR_MORE_DATA;
  std::copy(wide.begin(), wide.end(), lpValueName);
  lpValueName[wide.size()] = 0;
  *lpcchValueName = static_cast<DWORD>(wide.size());
  if (lpType) *lpType = type;
  // The name and type are already out at this point, so ERROR_MORE_DATA from here concerns the
  // data alone. The caller can ask for the same index again with a larger buffer, after resetting
  // the name size, which now holds the shorter length.
  return giveData(data, lpData, lpcbData);
}

}  // namespace

// The unnamed third parameter is ignored whatever it holds, whereas the query and enumeration
// calls refuse a reserved pointer that is not null.
WINADVAPI LSTATUS WINAPI RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData,
                                        DWORD cbData) {
  return guarded([&] { return setValue(hKey, lpValueName, dwType, lpData, cbData); });
}

WINADVAPI LSTATUS WINAPI RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType,
                                          LPBYTE lpData, LPDWORD lpcbData) {
  return guarded([&] { return queryValue(hKey, lpValueName, lpReserved, lpType, lpData, lpcbData); });
}

// A null or empty name deletes the default value, and ERROR_FILE_NOT_FOUND is the answer when that
// was never set.
WINADVAPI LSTATUS WINAPI RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName) {
  return guarded([&] { return deleteValue(hKey, lpValueName); });
}

// Callers count dwIndex up from 0 until ERROR_NO_MORE_ITEMS. Each call is a separate read, so
// changes made between two calls can show in the listing.
WINADVAPI LSTATUS WINAPI RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName,
                                       LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
  return guarded(
      [&] { return enumValue(hKey, dwIndex, lpValueName, lpcchValueName, lpReserved, lpType, lpData, lpcbData); });
}
