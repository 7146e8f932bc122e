// Registration by LIBID: the version and locale fallbacks of LoadRegTypeLib and
// QueryPathOfRegTypeLib as registered in the store.
#include "typelib_fixture.h"

namespace {

const GUID kLibid = {0x1E5B0C11, 0x7A2D, 0x4C3E, {0x9F, 0x10, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77}};

// Answers only what registration asks: its attributes.
class FakeLib final : public ITypeLib {
 public:
  FakeLib(WORD major, WORD minor, LCID lcid) {
    attr_.guid = kLibid;
    attr_.lcid = lcid;
    attr_.syskind = SYS_WIN32;
    attr_.wMajorVerNum = major;
    attr_.wMinorVerNum = minor;
    attr_.wLibFlags = 0;
  }
  STDMETHODIMP QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  // The object lives on the test's stack, so the counts are constant and nothing is deleted.
  STDMETHODIMP_(ULONG) AddRef() override { return 1; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP_(UINT) GetTypeInfoCount() override { return 0; }
  STDMETHODIMP GetTypeInfo(UINT, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetTypeInfoType(UINT, TYPEKIND*) override { return E_NOTIMPL; }
  STDMETHODIMP GetTypeInfoOfGuid(REFGUID, ITypeInfo**) override { return E_NOTIMPL; }
  // Hands out a pointer to the object's own member, valid as long as the object is; that is why
  // ReleaseTLibAttr has nothing to free.
  STDMETHODIMP GetLibAttr(TLIBATTR** attr) override {
    *attr = &attr_;
    return S_OK;
  }
  STDMETHODIMP GetTypeComp(ITypeComp**) override { return E_NOTIMPL; }
  STDMETHODIMP GetDocumentation(INT, BSTR*, BSTR*, DWORD*, BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP IsName(LPOLESTR, ULONG, BOOL*) override { return E_NOTIMPL; }
  STDMETHODIMP FindName(LPOLESTR, ULONG, ITypeInfo**, MEMBERID*, USHORT*) override { return E_NOTIMPL; }
  STDMETHODIMP_(void) ReleaseTLibAttr(TLIBATTR*) override {}

 private:
  TLIBATTR attr_{};
};

// A distinct path for each registration, so a lookup shows which one answered: 1.5 with locale
// 0x409 gives /lib/1.5-1033.
std::u16string PathOf(WORD major, WORD minor, LCID lcid) {
  return u"/lib/" + Utf16FromUtf8(std::to_string(major) + "." + std::to_string(minor) + "-" + std::to_string(lcid));
}

TEST(TypeLibRegistration, VersionAndLocaleFallbacks) {
  const struct {
    WORD major, minor;
    LCID lcid;
  } registered[] = {{1, 0, 0}, {1, 2, 0}, {1, 5, 0x409}, {1, 3, 0x9}, {2, 0, 0x407}};
  // Only the attributes and the path matter here; no file exists behind the path as far as this
  // test is concerned.
  for (auto r : registered) {
    FakeLib lib(r.major, r.minor, r.lcid);
    std::u16string path = PathOf(r.major, r.minor, r.lcid);
    ASSERT_EQ(RegisterTypeLib(&lib, path.c_str(), nullptr), S_OK);
  }
  struct Case {
    WORD major, minor;
    LCID lcid;
    HRESULT status;
    std::u16string path;
  } cases[] = {
      {1, 0, 0, S_OK, PathOf(1, 0, 0)},          // exact
      {1, 0, 0x409, S_OK, PathOf(1, 0, 0)},      // locale falls back to neutral
      {1, 1, 0, S_OK, PathOf(1, 2, 0)},          // greatest minor above wins...
      {1, 4, 0x409, S_OK, PathOf(1, 5, 0x409)},  // ... in the locale asked for
      {1, 3, 0x809, S_OK, PathOf(1, 3, 0x9)},    // primary language of 0x809
      {1, 6, 0, TYPE_E_LIBNOTREGISTERED, u""},   // no minor that high
      {2, 0, 0, TYPE_E_LIBNOTREGISTERED, u""},   // only German registered
      {3, 0, 0, TYPE_E_LIBNOTREGISTERED, u""},   // no such major
  };
  // Version and locale are matched together. Asking for 1.1 neutral gives 1.2, although 1.3 and
  // 1.5 are higher, because those two are registered only under 0x9 and 0x409. Asking for 1.3 in
  // 0x809 finds 0x9, the low ten bits of that locale.
  for (const Case& c : cases) {
    BSTR path = nullptr;
    EXPECT_EQ(QueryPathOfRegTypeLib(kLibid, c.major, c.minor, c.lcid, &path), c.status)
        << c.major << "." << c.minor << " lcid " << c.lcid;
    // A failed query is expected to leave path null, which is compared as empty text.
    EXPECT_EQ(path ? std::u16string(path) : u"", c.path);
    SysFreeString(path);
  }
  ITypeLib* loaded = nullptr;
  EXPECT_EQ(LoadRegTypeLib(kLibid, 3, 0, 0, &loaded), TYPE_E_LIBNOTREGISTERED);
  // Each version and locale pair is removed by itself, and the exact pair must be named.
  for (auto r : registered) EXPECT_EQ(UnRegisterTypeLib(kLibid, r.major, r.minor, r.lcid, SYS_WIN32), S_OK);
  // Removing a pair a second time fails with a registry error, while looking it up reports an
  // unregistered library.
  EXPECT_EQ(UnRegisterTypeLib(kLibid, 1, 0, 0, SYS_WIN32), TYPE_E_REGISTRYACCESS);
  BSTR path = nullptr;
  EXPECT_EQ(QueryPathOfRegTypeLib(kLibid, 1, 0, 0, &path), TYPE_E_LIBNOTREGISTERED);
}

TEST(TypeLibRegistration, LoadedLibraryRegistersAndLoadsByLibid) {
  std::u16string file = Utf16FromUtf8(GeneratedTypeLibPath());
  ITypeLib* lib = nullptr;
  ASSERT_EQ(LoadTypeLibEx(file.c_str(), REGKIND_REGISTER, &lib), S_OK);
  TLIBATTR* attr = nullptr;
  ASSERT_EQ(lib->GetLibAttr(&attr), S_OK);
  // Copied before the attributes are released, since they belong to the library.
  GUID libid = attr->guid;
  lib->ReleaseTLibAttr(attr);
  lib->Release();

  ITypeLib* again = nullptr;
  // The request for 0x409 is met by the neutral registration, the one removed below with locale 0.
  ASSERT_EQ(LoadRegTypeLib(libid, 1, 0, 0x409, &again), S_OK);
  EXPECT_EQ(again->GetTypeInfoCount(), 14u);
  again->Release();
  // Machine-wide: the per-user form finds nothing to remove.
  EXPECT_EQ(UnRegisterTypeLibForUser(libid, 1, 0, 0, SYS_WIN32), TYPE_E_REGISTRYACCESS);
  // Succeeds only because the per-user attempt left the registration in place, so the order of the
  // two calls matters.
  EXPECT_EQ(UnRegisterTypeLib(libid, 1, 0, 0, SYS_WIN32), S_OK);
  EXPECT_EQ(LoadRegTypeLib(libid, 1, 0, 0, &again), TYPE_E_LIBNOTREGISTERED);
}

}  // namespace
