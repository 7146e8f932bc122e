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
    WriteBytes(Path("damaged.tlb"), bytes);
    ITypeLib* lib = nullptr;
    HRESULT hr = LoadTypeLib(Wide(Path("damaged.tlb")).c_str(), &lib);
    if (SUCCEEDED(hr)) {
      EXPECT_NE(lib, nullptr);
      DumpTypeLib(lib);
      lib->Release();
    } else {
      EXPECT_EQ(lib, nullptr);
    }
    return hr;
  }

  static bool Documented(HRESULT hr) {
    return hr == TYPE_E_CANTLOADLIBRARY || hr == TYPE_E_UNSUPFORMAT || hr == TYPE_E_INVDATAREAD;
  }
};

TEST_F(DamagedTypeLibTest, EveryTruncationFailsWithADocumentedStatus) {
  std::vector<uint8_t> original = ReadBytes(GeneratedTypeLibPath());
  ASSERT_GT(original.size(), 1000u);
  for (size_t length = 0; length < original.size(); ++length) {
    std::vector<uint8_t> truncated(original.begin(), original.begin() + std::ptrdiff_t(length));
    HRESULT hr = Load(truncated);
    ASSERT_TRUE(Documented(hr)) << "length " << length << " status " << std::hex << hr;
  }
}

TEST_F(DamagedTypeLibTest, SeededByteChangesLoadOrFailWithADocumentedStatus) {
  std::vector<uint8_t> original = ReadBytes(GeneratedTypeLibPath());
  ASSERT_GT(original.size(), 1000u);
  std::mt19937 random(20261222);
  std::uniform_int_distribution<size_t> position(0, original.size() - 1);
  std::uniform_int_distribution<int> byte(0, 255), count(1, 4);
  int loaded = 0;
  for (int round = 0; round < 400; ++round) {
    std::vector<uint8_t> changed = original;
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
  version[4] = 3;
  EXPECT_EQ(Load(version), TYPE_E_UNSUPFORMAT);
  ITypeLib* lib = nullptr;
  EXPECT_EQ(LoadTypeLib(Wide(Path("missing.tlb")).c_str(), &lib), TYPE_E_CANTLOADLIBRARY);
  EXPECT_EQ(LoadTypeLib(Wide(Path("")).c_str(), &lib), TYPE_E_CANTLOADLIBRARY);  // a directory
  EXPECT_EQ(lib, nullptr);
}

}  // namespace
