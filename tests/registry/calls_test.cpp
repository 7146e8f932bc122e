// The statuses of the registry calls, one table row per situation.
#include <gtest/gtest.h>

#include <functional>

#include "registry/registry_support.h"

using namespace registry_test;

namespace {

// A row defers its call in a std::function, so nothing runs while the table is built. The loop
// then makes the calls in table order, and a later row sees whatever keys and values the earlier
// ones left behind.
struct Case {
  const char* what;
  std::function<LONG()> call;
  LONG expected;
};

class RegistryCalls : public testing::Test {
 protected:
  // Name is written before the default value, and ValuesKeepTheirBytesAndSizes expects to find it
  // at enumeration index 0. The tests also count on Child being the one subkey of Parent at the
  // start.
  void SetUp() override {
    // HKCU\Software\QB\Parent\Child, a value "Name" and a default value on Parent.
    ASSERT_EQ(create(HKEY_CURRENT_USER, u"Software\\QB\\Parent\\Child", child), ERROR_SUCCESS);
    ASSERT_EQ(create(HKEY_CURRENT_USER, u"Software\\QB\\Parent", parent), ERROR_SUCCESS);
    ASSERT_EQ(setString(parent, u"Name", u"abcdef"), ERROR_SUCCESS);
    ASSERT_EQ(setString(parent, nullptr, u"default"), ERROR_SUCCESS);
    // Rights belong to the handle, not to the key: this one may only read, while parent, a handle
    // to the same key, may write.
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\QB\\Parent", 0, KEY_READ, readOnly.out()), ERROR_SUCCESS);
  }
  Key parent, child, readOnly;
};

// The handle stays in the local Key, so the caller learns nothing but the status. A null path is
// allowed and asks for the key behind root itself, as the "reopen" row does.
LONG openOnly(HKEY root, const char16_t* path) {
  Key k;
  return RegOpenKeyExW(root, path, 0, KEY_READ, k.out());
}

// Creating a key that exists merely opens it. That is why this call through readOnly succeeds for
// Child, which is there already, and is denied for New, which would have to be written.
LONG createOnly(HKEY root, const std::u16string& path, DWORD options = 0) {
  Key k;
  return RegCreateKeyExW(root, path.c_str(), 0, nullptr, options, KEY_ALL_ACCESS, nullptr, k.out(), nullptr);
}

TEST_F(RegistryCalls, AnswerTheDocumentedStatuses) {
  // The short buffer row passes these two by reference: size goes in as 2 and comes back as the
  // number of bytes needed.
  BYTE small[2];
  DWORD size = sizeof small;
  // Each pair straddles a limit: 255 characters is the longest key name accepted and 16383 the
  // longest value name, and one more character must be refused.
  const std::u16string name255(255, u'k'), name256(256, u'k');
  const std::u16string value16383(16383, u'v'), value16384(16384, u'v');
  // The lambdas capture locals and the fixture by reference, so the table must not outlive this
  // test. Rows that expect a refused deletion also protect the later ones: if Parent or its value
  // Name really went, the rows after them would fail too.
  const Case cases[] = {
      {"open an existing key in other case", [] { return openOnly(HKEY_CURRENT_USER, u"software\\qb\\PARENT"); },
       ERROR_SUCCESS},
      {"open a missing key", [] { return openOnly(HKEY_CURRENT_USER, u"Software\\QB\\Missing"); },
       ERROR_FILE_NOT_FOUND},
      {"open below a missing key", [] { return openOnly(HKEY_LOCAL_MACHINE, u"No\\Such\\Key"); }, ERROR_FILE_NOT_FOUND},
      {"query a missing value", [&] { return RegQueryValueExW(parent, u"Nope", nullptr, nullptr, nullptr, nullptr); },
       ERROR_FILE_NOT_FOUND},
      {"delete a missing value", [&] { return RegDeleteValueW(parent, u"Nope"); }, ERROR_FILE_NOT_FOUND},
      {"delete a missing key", [&] { return RegDeleteKeyW(parent, u"Nope"); }, ERROR_FILE_NOT_FOUND},
      {"query into a short buffer", [&] { return RegQueryValueExW(parent, u"name", nullptr, nullptr, small, &size); },
       ERROR_MORE_DATA},
      {"data without a size", [&] { return RegQueryValueExW(parent, u"Name", nullptr, nullptr, small, nullptr); },
       ERROR_INVALID_PARAMETER},
      {"delete a key with subkeys", [] { return RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\QB\\Parent"); },
       ERROR_ACCESS_DENIED},
      {"delete a hive", [] { return RegDeleteKeyW(HKEY_CURRENT_USER, u""); }, ERROR_ACCESS_DENIED},
      {"key name of 255 characters", [&] { return createOnly(parent, name255); }, ERROR_SUCCESS},
      {"key name of 256 characters", [&] { return createOnly(parent, name256); }, ERROR_INVALID_PARAMETER},
      {"empty path component", [&] { return createOnly(parent, u"a\\\\b"); }, ERROR_INVALID_PARAMETER},
      {"value name of 16383 characters", [&] { return setString(parent, value16383.c_str(), u"x"); }, ERROR_SUCCESS},
      {"value name of 16384 characters", [&] { return setString(parent, value16384.c_str(), u"x"); },
       ERROR_INVALID_PARAMETER},
      {"set a value through a read-only key", [&] { return setString(readOnly, u"Name", u"x"); }, ERROR_ACCESS_DENIED},
      {"delete a value through a read-only key", [&] { return RegDeleteValueW(readOnly, u"Name"); },
       ERROR_ACCESS_DENIED},
      {"create a subkey through a read-only key", [&] { return createOnly(readOnly, u"New"); }, ERROR_ACCESS_DENIED},
      {"open a subkey through a read-only key", [&] { return createOnly(readOnly, u"Child"); }, ERROR_SUCCESS},
      {"delete a tree through a read-only key", [&] { return RegDeleteTreeW(readOnly, u"Child"); },
       ERROR_ACCESS_DENIED},
      {"volatile key", [&] { return createOnly(parent, u"Volatile", REG_OPTION_VOLATILE); },
       ERROR_CALL_NOT_IMPLEMENTED},
      {"no such handle", [] { return RegCloseKey(reinterpret_cast<HKEY>(0x12340)); }, ERROR_INVALID_HANDLE},
      {"query through no such handle",
       [] { return RegQueryValueExW(reinterpret_cast<HKEY>(0x12340), nullptr, nullptr, nullptr, nullptr, nullptr); },
       ERROR_INVALID_HANDLE},
      {"null result", [] { return RegOpenKeyExW(HKEY_CURRENT_USER, u"Software", 0, KEY_READ, nullptr); },
       ERROR_INVALID_PARAMETER},
  };
  // EXPECT rather than ASSERT lets the remaining rows run after one fails, and the text names the
  // row.
  for (const Case& c : cases) EXPECT_EQ(c.call(), c.expected) << c.what;
  // Six characters and the terminator make 7 units of 2 bytes, so 14. This can be checked only
  // after the loop, because the short buffer row changes size when it runs.
  EXPECT_EQ(size, 14u) << "the size needed for \"abcdef\"";

  Key both;
  // The two WOW64 flags ask for opposite views, so together they are an invalid parameter.
  // openOnly has its access fixed at KEY_READ, hence the direct call.
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software", 0, KEY_READ | KEY_WOW64_32KEY | KEY_WOW64_64KEY, both.out()),
            ERROR_INVALID_PARAMETER);
}

TEST_F(RegistryCalls, HandleOfADeletedKeyAnswersKeyDeleted) {
  // Child has no subkeys, so it can be deleted although the handle child is still open on it.
  ASSERT_EQ(RegDeleteKeyW(parent, u"Child"), ERROR_SUCCESS);
  // Calls through the old handle report the deletion, whereas a lookup by path starts at the hive
  // and simply finds no such key.
  const Case cases[] = {
      {"query", [&] { return RegQueryValueExW(child, nullptr, nullptr, nullptr, nullptr, nullptr); },
       ERROR_KEY_DELETED},
      {"set", [&] { return setString(child, u"v", u"x"); }, ERROR_KEY_DELETED},
      {"create below", [&] { return createOnly(child, u"Below"); }, ERROR_KEY_DELETED},
      {"reopen", [&] { return openOnly(child, nullptr); }, ERROR_KEY_DELETED},
      {"open by path", [] { return openOnly(HKEY_CURRENT_USER, u"Software\\QB\\Parent\\Child"); },
       ERROR_FILE_NOT_FOUND},
  };
  for (const Case& c : cases) EXPECT_EQ(c.call(), c.expected) << c.what;
  // Closing must still work on a deleted key. release() takes the handle out of child, which
  // leaves this call as the one that closes it.
  EXPECT_EQ(RegCloseKey(child.release()), ERROR_SUCCESS) << "closing a deleted key";
}

TEST_F(RegistryCalls, ValuesKeepTheirBytesAndSizes) {
  // All bytes of the two numbers differ, so a changed byte order would show in the comparison.
  const DWORD dword = 0x01020304;
  const ULONGLONG qword = 0x0102030405060708ULL;
  const BYTE binary[] = {0, 1, 2, 255};
  // The literal adds its own zero after the written one, which gives the empty string that ends a
  // multi-string list: 6 units, 12 bytes.
  const char16_t multi[] = u"a\0bc\0";
  struct Stored {
    const char16_t* name;
    DWORD type;
    const void* data;
    // Counted in bytes, terminator included: "%HOME%" is 6 characters and a zero, so 14.
    DWORD size;
  } values[] = {
      {u"None", REG_NONE, nullptr, 0},
      {u"Dword", REG_DWORD, &dword, sizeof dword},
      {u"Qword", REG_QWORD, &qword, sizeof qword},
      {u"Binary", REG_BINARY, binary, sizeof binary},
      {u"Multi", REG_MULTI_SZ, multi, sizeof multi},
      {u"Expand", REG_EXPAND_SZ, u"%HOME%", 14},
  };
  for (const Stored& v : values) {
    ASSERT_EQ(RegSetValueExW(parent, v.name, 0, v.type, static_cast<const BYTE*>(v.data), v.size), ERROR_SUCCESS);
  }
  for (const Stored& v : values) {
    // 99 is none of the types stored here, so the check below proves that the query wrote the
    // type.
    DWORD type = 99, size = 0;
    ASSERT_EQ(RegQueryValueExW(parent, v.name, nullptr, &type, nullptr, &size), ERROR_SUCCESS) << "size query";
    EXPECT_EQ(type, v.type);
    ASSERT_EQ(size, v.size);
    // The buffer gets 4 bytes more than needed, and the call must bring size back down to the
    // stored length. For Multi, 16 goes in and 12 comes out.
    std::string data(size + 4, '\xAA');
    size += 4;
    ASSERT_EQ(RegQueryValueExW(parent, v.name, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(size, v.size);
    EXPECT_EQ(data.substr(0, size), std::string(static_cast<const char*>(v.data), v.size)) << "type " << v.type;
  }
  // Setting a value again in other case replaces its data and keeps its first spelling.
  ASSERT_EQ(setString(parent, u"NAME", u"new"), ERROR_SUCCESS);
  EXPECT_EQ(readString(parent, u"name"), u"new");
  WCHAR first[32];
  // A count of characters, not bytes. It goes in as the room in the buffer and comes back as the
  // length without the terminator.
  DWORD length = 32;
  ASSERT_EQ(RegEnumValueW(parent, 0, first, &length, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(first, length), u"Name");
  // An empty name and a null name both mean the default value.
  EXPECT_EQ(readString(parent, u""), u"default");
  ASSERT_EQ(RegDeleteValueW(parent, nullptr), ERROR_SUCCESS);
  // readString gives a failed read as its status in angle brackets; 2 is ERROR_FILE_NOT_FOUND.
  EXPECT_EQ(readString(parent, nullptr), u"<2>");
}

TEST_F(RegistryCalls, CreateReportsDispositionAndEnumerationEnds) {
  Key k;
  DWORD disposition = 0;
  ASSERT_EQ(RegCreateKeyExW(parent, u"Second", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, k.out(), &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
  // The other spelling must find the key just made, so the disposition changes from created to
  // opened.
  ASSERT_EQ(RegCreateKeyExW(parent, u"SECOND", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, k.out(), &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));

  std::u16string names;
  WCHAR name[256];
  DWORD length = 256;
  DWORD index = 0;
  LONG status;
  while ((status = RegEnumKeyExW(parent, index, name, &length, nullptr, nullptr, nullptr, nullptr)) == ERROR_SUCCESS) {
    names += std::u16string(name, length) + u";";
    // The call overwrote length with the name's length. Left at 5 after "Child", it would be too
    // small for "Second" and end the loop with ERROR_MORE_DATA.
    length = 256;
    ++index;
  }
  EXPECT_EQ(status, ERROR_NO_MORE_ITEMS);
  EXPECT_EQ(names, u"Child;Second;");
  // "Second" needs 7 characters with its terminator, so room for 3 is refused.
  length = 3;
  EXPECT_EQ(RegEnumKeyExW(parent, 1, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);

  // The tree goes together with its top key QB, while the parent Software stays.
  ASSERT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, u"Software\\QB"), ERROR_SUCCESS);
  EXPECT_EQ(openOnly(HKEY_CURRENT_USER, u"Software\\QB"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(openOnly(HKEY_CURRENT_USER, u"Software"), ERROR_SUCCESS);
}

}  // namespace
