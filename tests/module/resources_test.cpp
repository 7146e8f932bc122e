/*
 * Tests how the Windows resource calls answer for the built module, opened as a plain data file or
 * loaded as a library. The tests compare embedded registry scripts and the type library byte for
 * byte with their files on disk, then check strings, version information and the error codes of
 * failed lookups. Lookups by type and name go through one helper that copies the bytes out, so
 * results can be compared after further calls. The last test writes damaged copies of the module
 * and expects lookups in them to fail cleanly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "module/module_support.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"

namespace {
using Bytes = std::vector<uint8_t>;

std::string SourceResource(const std::string& name) { return std::string(QUENBROOK_RESOURCE_DIR) + "/" + name; }

// The resource's bytes, or nullopt-like empty with found false.
struct Found {
  bool found = false;
  Bytes bytes;
};
// Takes the type before the name, the reverse of FindResourceW, so the arguments are swapped in
// the call below. Returning a copy with a flag keeps an absent resource apart from one that is
// present with no bytes.
Found Resource(HMODULE module, LPCWSTR type, LPCWSTR name) {
  HRSRC info = FindResourceW(module, name, type);
  if (info == nullptr) return {};
  const auto* data = static_cast<const uint8_t*>(LockResource(LoadResource(module, info)));
  DWORD size = SizeofResource(module, info);
  if (data == nullptr) return {};
  return {true, Bytes(data, data + size)};
}

struct DataModule {
  explicit DataModule(const std::string& path)
      : handle(LoadLibraryExW(Utf16FromUtf8(path).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE)) {}
  // A failed load leaves the handle null and there is nothing to free, so tests assert the handle
  // before looking anything up.
  ~DataModule() {
    if (handle) FreeLibrary(handle);
  }
  HMODULE handle;
};

const struct {
  WORD id;
  const char* file;
} kScripts[] = {{101, "Quenbrook.rgs"}, {106, "VellumField.rgs"}, {107, "VellumFrame.rgs"}, {108, "VellumTag.rgs"}};
}  // namespace

TEST(Resources, TheModuleFileOpenedAsDataHasItsResources) {
  DataModule module(ModulePath());
  ASSERT_NE(module.handle, nullptr);
  for (const auto& script : kScripts) {
    Found found = Resource(module.handle, u"REGISTRY", MAKEINTRESOURCEW(script.id));
    EXPECT_TRUE(found.found) << script.id;
    EXPECT_EQ(found.bytes, ReadBytes(SourceResource(script.file))) << script.file;
  }
  // Names compare without case, "#1" names ID 1. The type library resource holds exactly
  // the bytes of the Quenbrook.tlb the build wrote beside the module.
  Found typelib = Resource(module.handle, u"typelib", u"#1");
  EXPECT_TRUE(typelib.found);
  // Keeps the path up to and including the last slash: "out/m.so" gives "out/Quenbrook.tlb". With
  // no slash, rfind gives npos, npos + 1 wraps to 0, and the bare file name is left.
  std::string tlbPath = ModulePath().substr(0, ModulePath().rfind('/') + 1) + "Quenbrook.tlb";
  Bytes tlb = ReadBytes(tlbPath);
  // An empty file would compare equal to an empty resource, so the test stops here instead of
  // passing on two empty buffers.
  ASSERT_FALSE(tlb.empty()) << tlbPath;
  EXPECT_TRUE(typelib.bytes == tlb) << "the module's TYPELIB resource differs from " << tlbPath;
  Found manifest = Resource(module.handle, RT_MANIFEST, MAKEINTRESOURCEW(2));
  // A missing manifest leaves the text empty, and the search below then fails, so found needs no
  // check of its own.
  std::string text(manifest.bytes.begin(), manifest.bytes.end());
  EXPECT_NE(text.find("level=\"asInvoker\" uiAccess=\"false\""), std::string::npos);
  // The language is US English; asked for another it is not there.
  EXPECT_NE(FindResourceExW(module.handle, u"REGISTRY", MAKEINTRESOURCEW(101), 0x0409), nullptr);
  // Clears the thread's last error, so the code read after the next call can't be left over from
  // an earlier one.
  SetLastError(0);
  EXPECT_EQ(FindResourceExW(module.handle, u"REGISTRY", MAKEINTRESOURCEW(101), 0x0407), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_LANG_NOT_FOUND));
  // Three failures have three codes: the resource exists in another language, the type exists but
  // has no such name, and the type itself is absent.
  EXPECT_EQ(FindResourceW(module.handle, MAKEINTRESOURCEW(102), u"REGISTRY"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
  EXPECT_EQ(FindResourceW(module.handle, MAKEINTRESOURCEW(1), u"BITMAPS"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_TYPE_NOT_FOUND));
}

TEST(Resources, ALoadedModuleReadsTheSameBytesInPlace) {
  LoadedModule loaded(ModulePath());
  DataModule data(ModulePath());
  Found inMemory = Resource(loaded.Handle(), u"REGISTRY", MAKEINTRESOURCEW(108));
  ASSERT_TRUE(inMemory.found);
  EXPECT_EQ(inMemory.bytes, Resource(data.handle, u"REGISTRY", MAKEINTRESOURCEW(108)).bytes);
}

TEST(Resources, RegistryScriptsUseCrLfAndTabs) {
  for (const auto& script : kScripts) {
    Bytes bytes = ReadBytes(SourceResource(script.file));
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(std::string(bytes.end() - 2, bytes.end()), "\r\n") << script.file;
    for (size_t i = 0; i < bytes.size(); ++i) {
      if (bytes[i] == '\n') {
        EXPECT_TRUE(i > 0 && bytes[i - 1] == '\r') << script.file << " at " << i;
      }
      // A line starts at index 0 or right after a line feed, so spaces further along a line are
      // allowed.
      if (bytes[i] == ' ' && (i == 0 || bytes[i - 1] == '\n')) ADD_FAILURE() << script.file << " indents with spaces";
    }
  }
  Bytes tag = ReadBytes(SourceResource("VellumTag.rgs"));
  std::string text(tag.begin(), tag.end());
  // The leading tabs and the closing CRLF are part of the searched text, so nesting depth and line
  // end are checked along with the entry.
  EXPECT_NE(text.find("\t\tForceRemove {7226136B-71C1-4F47-88C1-6D9AF9BEEFF0} = s 'VellumTag Class'\r\n"),
            std::string::npos);
  EXPECT_NE(text.find("\t\t\t'TypeLib' = s '{B1249413-C714-4852-B58F-513B5BC2A531}'\r\n"), std::string::npos);
}

TEST(Resources, LoadStringCopiesTruncatesOrPointsInPlace) {
  LoadedModule module(ModulePath());
  WCHAR buffer[32];
  EXPECT_EQ(LoadStringW(module.Handle(), 100, buffer, 32), 9);
  EXPECT_EQ(std::u16string(buffer), u"Quenbrook");
  // The size counts the terminator: 5 leaves room for 4 characters, and the result is the count
  // copied, not the full length of 9.
  EXPECT_EQ(LoadStringW(module.Handle(), 100, buffer, 5), 4);
  EXPECT_EQ(std::u16string(buffer), u"Quen");
  const WCHAR* inPlace = nullptr;
  // With size 0 the buffer argument is taken as the address of a pointer, which receives the
  // string's place inside the resource. That string has no terminator, so the returned 9 is needed
  // to read it.
  EXPECT_EQ(LoadStringW(module.Handle(), 100, reinterpret_cast<LPWSTR>(&inPlace), 0), 9);
  ASSERT_NE(inPlace, nullptr);
  EXPECT_EQ(std::u16string(inPlace, 9), u"Quenbrook");
  // Strings are stored in blocks of 16 IDs. 101 and 99 share the block of 100 (96 to 111), where
  // their entries are empty; 116 falls in the next block (112 to 127) and 5000 far beyond it.
  for (UINT missing : {101u, 99u, 116u, 5000u}) {
    // The marker shows that a failed load still writes a terminator to the buffer.
    buffer[0] = u'x';
    EXPECT_EQ(LoadStringW(module.Handle(), missing, buffer, 32), 0) << missing;
    EXPECT_EQ(buffer[0], 0) << missing;
  }
}

TEST(Resources, VersionResource) {
  DataModule module(ModulePath());
  Found version = Resource(module.handle, RT_VERSION, MAKEINTRESOURCEW(1));
  ASSERT_TRUE(version.found);
  const Bytes& v = version.bytes;
  // 92 is the 40 bytes before the fixed information plus its 13 values of 4 bytes, so the copy
  // below stays inside the resource.
  ASSERT_GE(v.size(), 92u);
  uint16_t length = 0;
  std::memcpy(&length, v.data(), 2);
  EXPECT_EQ(length, v.size());
  // The fixed information follows the 38-byte head ("VS_VERSION_INFO" and padding).
  uint32_t fixed[13];
  // The head is three 16-bit fields and 16 characters with the terminator, 6 + 32 = 38 bytes,
  // padded to 40 for 4-byte alignment.
  std::memcpy(fixed, v.data() + 40, sizeof fixed);
  EXPECT_EQ(fixed[0], 0xFEEF04BDu);
  EXPECT_EQ(fixed[2], 0x00010002u);  // 1.2
  // Each half of the value is one number: 0x0004 is 4 and 0x0469 is 1129. Entries 2 and 3 are the
  // file version, 4 and 5 the product version.
  EXPECT_EQ(fixed[3], 0x00040469u);  // 4.1129
  EXPECT_EQ(fixed[4], 0x00010002u);
  EXPECT_EQ(fixed[5], 0x00040469u);
  EXPECT_EQ(fixed[9], 2u);  // VFT_DLL
  std::u16string text(reinterpret_cast<const char16_t*>(v.data()), v.size() / 2);
  for (const std::u16string& expected : {std::u16string(u"040904E4"), std::u16string(u"OriginalFilename"),
                                         std::u16string(u"InternalName"), std::u16string(u"Quenbrook.dll")})
    EXPECT_NE(text.find(expected), std::u16string::npos);
}

TEST(Resources, MalformedFilesReadAsHavingNoResources) {
  TempDir dir;
  Bytes module = ReadBytes(ModulePath());
  Bytes corrupt = module;
  // The resource directory's entry count, made far larger than the section.
  const char magic[] = {'Q', 'B', 'R', 'S', 1, 0, 0, 0};
  auto at = std::search(corrupt.begin(), corrupt.end(), magic, magic + 8);
  ASSERT_NE(at, corrupt.end());
  at[8] = 0xFF;
  at[9] = 0xFF;
  Bytes noSections = module;
  // 0x28 is where a 64-bit ELF header keeps this 8-byte offset.
  std::memset(noSections.data() + 0x28, 0xFF, 8);  // e_shoff far past the end
  // The cases go from no content to a complete module with one bad field. The 64 bytes of "head
  // only" are a whole ELF header whose offsets point past the end of the file.
  const struct {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"empty", {}},
      {"text", Bytes{'h', 'e', 'l', 'l', 'o'}},
      {"head only", Bytes(module.begin(), module.begin() + 64)},
      {"first half", Bytes(module.begin(), module.begin() + module.size() / 2)},
      {"bad section table", noSections},
      {"bad directory", corrupt},
  };
  for (const auto& c : cases) {
    std::string path = dir.File(c.name);
    // The stream is a temporary, destroyed at the end of the statement, so the file is flushed and
    // closed before it is loaded.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(c.bytes.data()), c.bytes.size());
    DataModule data(path);
    // Opening as data succeeds whatever the file holds; the damage shows in the lookup. A path
    // with no file is what makes the load itself fail, as the last check shows.
    ASSERT_NE(data.handle, nullptr) << c.name;
    EXPECT_EQ(FindResourceW(data.handle, MAKEINTRESOURCEW(101), u"REGISTRY"), nullptr) << c.name;
  }
  EXPECT_EQ(LoadLibraryExW(Utf16FromUtf8(dir.File("missing")).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE), nullptr);
}
