// HKEY_CLASSES_ROOT: the user's classes over the machine's.
#include <gtest/gtest.h>

#include "registry/registry_support.h"

using namespace registry_test;

namespace {

// Lists the merged subkeys in enumeration order, each followed by a semicolon. The first status
// other than ERROR_SUCCESS ends the list, so a class root without subkeys gives an empty string.
std::u16string classesNames() {
  std::u16string names;
  WCHAR name[256];
  for (DWORD i = 0;; ++i) {
    // Set anew for each name, since the call replaces it with the length of the name it returned.
    DWORD length = 256;
    if (RegEnumKeyExW(HKEY_CLASSES_ROOT, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names += std::u16string(name, length) + u";";
  }
  return names;
}

// The same class is stored as .both in one hive and .BOTH in the other, with different default
// values, so each read shows which hive answered and each listing shows whose spelling won.
TEST(ClassesRoot, MergesTheUserHiveOverTheMachineHive) {
  Key machineBoth, userBoth, machineOnly;
  ASSERT_EQ(create(HKEY_LOCAL_MACHINE, u"Software\\Classes\\.both", machineBoth), ERROR_SUCCESS);
  ASSERT_EQ(create(HKEY_CURRENT_USER, u"Software\\Classes\\.BOTH", userBoth), ERROR_SUCCESS);
  ASSERT_EQ(create(HKEY_LOCAL_MACHINE, u"Software\\Classes\\.machine", machineOnly), ERROR_SUCCESS);
  ASSERT_EQ(setString(machineBoth, nullptr, u"machine"), ERROR_SUCCESS);
  ASSERT_EQ(setString(userBoth, nullptr, u"user"), ERROR_SUCCESS);
  ASSERT_EQ(setString(machineOnly, nullptr, u"machine only"), ERROR_SUCCESS);

  Key both, machine;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u".both", 0, KEY_ALL_ACCESS, both.out()), ERROR_SUCCESS);
  ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u".machine", 0, KEY_ALL_ACCESS, machine.out()), ERROR_SUCCESS);
  EXPECT_EQ(readString(both, nullptr), u"user");
  EXPECT_EQ(readString(machine, nullptr), u"machine only");

  // Each name once, spelled as the user hive has it.
  EXPECT_EQ(classesNames(), u".BOTH;.machine;");

  // An opened key writes to the hive it came from.
  ASSERT_EQ(setString(both, u"Written", u"here"), ERROR_SUCCESS);
  EXPECT_EQ(readString(userBoth, u"Written"), u"here");
  // The value is missing here (status 2), so the write went to one hive and was not copied to the
  // other.
  EXPECT_EQ(readString(machineBoth, u"Written"), u"<2>");

  // A key neither hive holds is created in the machine hive.
  Key created;
  DWORD disposition = 0;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, u"QB.Thing\\CLSID", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            created.out(), &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
  Key inMachine;
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Classes\\QB.Thing\\CLSID", 0, KEY_READ, inMachine.out()),
            ERROR_SUCCESS);
  // Not even the parent QB.Thing may appear in the user hive: the whole path was created on the
  // machine side.
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Classes\\QB.Thing", 0, KEY_READ, inMachine.out()),
            ERROR_FILE_NOT_FOUND);

  // Deleting through the class root deletes the key that is seen there.
  ASSERT_EQ(RegDeleteKeyW(HKEY_CLASSES_ROOT, u".both"), ERROR_SUCCESS);
  EXPECT_EQ(readString(both, nullptr), u"<1018>");
  Key reopened;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u".both", 0, KEY_READ, reopened.out()), ERROR_SUCCESS);
  EXPECT_EQ(readString(reopened, nullptr), u"machine");
}

}  // namespace

// The setup covers a class in the user hive alone, one in the machine hive alone, both with a
// subkey, and one in both.
TEST(ClassesRoot, DeletingTheTreeOfTheRootEmptiesBothHivesClasses) {
  Key user, machine, machineBoth, userBoth;
  ASSERT_EQ(create(HKEY_CURRENT_USER, u"Software\\Classes\\.user\\deeper", user), ERROR_SUCCESS);
  ASSERT_EQ(create(HKEY_LOCAL_MACHINE, u"Software\\Classes\\.machine\\deeper", machine), ERROR_SUCCESS);
  ASSERT_EQ(create(HKEY_LOCAL_MACHINE, u"Software\\Classes\\.both", machineBoth), ERROR_SUCCESS);
  ASSERT_EQ(create(HKEY_CURRENT_USER, u"Software\\Classes\\.both", userBoth), ERROR_SUCCESS);
  ASSERT_EQ(setString(machineBoth, u"Value", u"machine"), ERROR_SUCCESS);
  // An empty path means the class root itself. For .both, deleting just the key that is seen would
  // bring up the machine's, so both copies have to go before the listing is empty.
  ASSERT_EQ(RegDeleteTreeW(HKEY_CLASSES_ROOT, u""), ERROR_SUCCESS);
  EXPECT_EQ(classesNames(), u"");
  // The classes keys themselves stay, as the root does.
  Key userClasses, machineClasses;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Classes", 0, KEY_READ, userClasses.out()), ERROR_SUCCESS);
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Classes", 0, KEY_READ, machineClasses.out()), ERROR_SUCCESS);
}
