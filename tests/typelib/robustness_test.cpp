// The reader takes damaged files: every truncation and a few hundred seeded byte changes of
// the generated library either load (and then answer everything without harm) or fail with
// one of the documented statuses.
#include <random>

#include "tlbdump.h"
#include "typelib_fixture.h"

namespace {

class DamagedTypeLibTest : public TempDirTest {
 protected:
  // Loads `bytes` from a file; a library that loads is walked completely.
  HRESULT Load(const std::vector<uint8_t>& bytes) {
    // One file name serves all inputs. WriteBytes truncates it, so a short input is not read with
    // the tail of a longer one before it.
    WriteBytes(Path("damaged.tlb"), bytes);
    ITypeLib* lib = nullptr;
    HRESULT hr = LoadTypeLib(Utf16FromUtf8(Path("damaged.tlb")).c_str(), &lib);
    if (SUCCEEDED(hr)) {
      EXPECT_NE(lib, nullptr);
      // The text is dropped. The walk is made so that the lookups run over the damaged data, since
      // a bad offset may only matter after loading.
      DumpTypeLib(lib);
      lib->Release();
    } else {
      EXPECT_EQ(lib, nullptr);
    }
    return hr;
  }

  // Any other failure code counts as a test failure, even though the load was refused.
  static bool Documented(HRESULT hr) {
    return hr == TYPE_E_CANTLOADLIBRARY || hr == TYPE_E_UNSUPFORMAT || hr == TYPE_E_INVDATAREAD;
  }
};

TEST_F(DamagedTypeLibTest, EveryTruncationFailsWithADocumentedStatus) {
  std::vector<uint8_t> original = ReadBytes(GeneratedTypeLibPath());
  ASSERT_GT(original.size(), 1000u);
  // Runs from the empty file to one byte short of the full size, so the intact file is not among
  // the inputs and no prefix may load.
  for (size_t length = 0; length < original.size(); ++length) {
    std::vector<uint8_t> truncated(original.begin(), original.begin() + std::ptrdiff_t(length));
    HRESULT hr = Load(truncated);
    ASSERT_TRUE(Documented(hr)) << "length " << length << " status " << std::hex << hr;
  }
}

TEST_F(DamagedTypeLibTest, SeededByteChangesLoadOrFailWithADocumentedStatus) {
  std::vector<uint8_t> original = ReadBytes(GeneratedTypeLibPath());
  ASSERT_GT(original.size(), 1000u);
  // The fixed seed makes the rounds repeatable with a given standard library, so a reported round
  // number can be run again.
  std::mt19937 random(20261222);
  std::uniform_int_distribution<size_t> position(0, original.size() - 1);
  std::uniform_int_distribution<int> byte(0, 255), count(1, 4);
  int loaded = 0;
  for (int round = 0; round < 400; ++round) {
    std::vector<uint8_t> changed = original;
    // Positions may repeat and a byte may be replaced by its own value, so a round can change
    // fewer bytes than it drew.
    for (int n = count(random); n > 0; --n) changed[position(random)] = uint8_t(byte(random));
    HRESULT hr = Load(changed);
    if (SUCCEEDED(hr))
      ++loaded;
    else
      ASSERT_TRUE(Documented(hr)) << "round " << round << " status " << std::hex << hr;
  }
  EXPECT_GT(loaded, 0);  // most changes hit names and strings, which stay readable
}

TEST_F(DamagedTypeLibTest, FilesThatAreNoTypeLibrary) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    HRESULT expected;
  } cases[] = {
      {"empty", {}, TYPE_E_CANTLOADLIBRARY},
      {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}, TYPE_E_CANTLOADLIBRARY},
      {"other format", {'S', 'L', 'T', 'G', 1, 0, 0, 0}, TYPE_E_UNSUPFORMAT},
      {"header only", {'M', 'S', 'F', 'T', 2, 0, 1, 0}, TYPE_E_INVDATAREAD},
  };
  for (const Case& c : cases) EXPECT_EQ(Load(c.bytes), c.expected) << c.what;
  std::vector<uint8_t> version = ReadBytes(GeneratedTypeLibPath());
  // Only the byte after the four signature letters changes, so this value alone must cause the
  // refusal; the "header only" case has 2 there.
  version[4] = 3;
  EXPECT_EQ(Load(version), TYPE_E_UNSUPFORMAT);
  ITypeLib* lib = nullptr;
  EXPECT_EQ(LoadTypeLib(Utf16FromUtf8(Path("missing.tlb")).c_str(), &lib), TYPE_E_CANTLOADLIBRARY);
  EXPECT_EQ(LoadTypeLib(Utf16FromUtf8(Path("")).c_str(), &lib), TYPE_E_CANTLOADLIBRARY);  // a directory
  EXPECT_EQ(lib, nullptr);
}

}  // namespace

namespace {

// Reads lowest byte first: 54 00 00 00 gives 0x54. The caller must keep at + 3 inside the buffer.
uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

TEST_F(DamagedTypeLibTest, InterfaceThatDerivesFromItselfAnswersWithoutEndlessLookups) {
  std::vector<uint8_t> bytes = ReadBytes(GeneratedTypeLibPath());
  // The base of entry 1 (IVellumField) becomes entry 1 itself.
  size_t directory = 0x54 + 4 * size_t(U32(bytes, 0x20));
  // With 10 stored at 0x20, the directory lies at 0x54 + 40 = 0x7C. Its first value is where the
  // entries start, and entry 1 follows 0x64 bytes later.
  size_t entry = U32(bytes, directory) + 1 * 0x64;
  // The base is stored as the byte offset of an entry, so 1 * 0x64 points entry 1 at itself.
  Put32(bytes, entry + 0x54, 1 * 0x64);
  WriteBytes(Path("self.tlb"), bytes);
  ITypeLib* lib = nullptr;
  ASSERT_EQ(LoadTypeLib(Utf16FromUtf8(Path("self.tlb")).c_str(), &lib), S_OK);
  ITypeInfo* info = nullptr;
  ASSERT_EQ(lib->GetTypeInfo(1, &info), S_OK);
  std::u16string unknown = u"NoSuchMember";
  LPOLESTR names[] = {unknown.data()};
  MEMBERID id = 0;
  // An unknown name sends the search on to the base, which is now the same interface, so the call
  // must notice this to return at all.
  EXPECT_EQ(info->GetIDsOfNames(names, 1, &id), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(id, DISPID_UNKNOWN);
  BSTR name = nullptr;
  EXPECT_EQ(info->GetDocumentation(0x60000000, &name, nullptr, nullptr, nullptr), TYPE_E_ELEMENTNOTFOUND);
  FUNCDESC* f = nullptr;
  EXPECT_EQ(info->GetFuncDesc(0, &f), TYPE_E_ELEMENTNOTFOUND);
  DumpTypeLib(lib);
  info->Release();
  lib->Release();
}

}  // namespace
