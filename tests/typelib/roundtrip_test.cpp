// The type library generated from the interface description answers what the parse model says.
#include "idl_parser.h"
#include "model_dump.h"
#include "tlbdump.h"
#include "typelib_fixture.h"

TEST(TypeLibraryRoundTrip, GeneratedLibraryAnswersWhatTheModelSays) {
  idl::Module module = idl::ParseIdlFile(InterfaceDescriptionPath());
  ITypeLib* lib = nullptr;
  ASSERT_EQ(LoadTypeLib(Utf16FromUtf8(GeneratedTypeLibPath()).c_str(), &lib), S_OK);
  // The dump is a string of its own, so the library can be released before the comparison.
  std::string dump = DumpTypeLib(lib);
  lib->Release();
  EXPECT_EQ(dump, DumpModel(module, idl::ParseIdlFile(StdOle2DescriptionPath())));
}

#ifdef QUENBROOK_MODULE_PATH
// The module carries the same library as its TYPELIB resource 1, read without running it.
TEST(TypeLibraryRoundTrip, TheModulesResourceAnswersWhatTheModelSays) {
  idl::Module module = idl::ParseIdlFile(InterfaceDescriptionPath());
  std::string expected = DumpModel(module, idl::ParseIdlFile(StdOle2DescriptionPath()));
  // A plain module path and one with the resource number appended must both reach the same
  // library.
  for (const std::string& path : {std::string(QUENBROOK_MODULE_PATH), std::string(QUENBROOK_MODULE_PATH) + "\\1"}) {
    ITypeLib* lib = nullptr;
    // REGKIND_NONE loads the library without registering it on the machine running the test.
    ASSERT_EQ(LoadTypeLibEx(Utf16FromUtf8(path).c_str(), REGKIND_NONE, &lib), S_OK) << path;
    EXPECT_EQ(DumpTypeLib(lib), expected) << path;
    lib->Release();
  }
}

TEST(TypeLibraryRoundTrip, AModuleWithoutTheResourceHasNoLibrary) {
  // Covers a resource number the first module lacks, and a second module asked both with and
  // without a number.
  const std::string paths[] = {std::string(QUENBROOK_MODULE_PATH) + "\\2", QUENBROOK_REFUSING_MODULE_PATH,
                               std::string(QUENBROOK_REFUSING_MODULE_PATH) + "\\1"};
  for (const std::string& path : paths) {
    // The non-null start value is never dereferenced; it lets the check below prove that a failing
    // load clears the pointer.
    ITypeLib* lib = reinterpret_cast<ITypeLib*>(1);
    EXPECT_EQ(LoadTypeLib(Utf16FromUtf8(path).c_str(), &lib), TYPE_E_CANTLOADLIBRARY) << path;
    EXPECT_EQ(lib, nullptr);
  }
}
#endif
