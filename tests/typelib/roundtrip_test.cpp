// The type library generated from the interface description answers what the parse model says.
#include "idl_parser.h"
#include "model_dump.h"
#include "tlbdump.h"
#include "typelib_fixture.h"

TEST(TypeLibraryRoundTrip, GeneratedLibraryAnswersWhatTheModelSays) {
  idl::Module module = idl::ParseIdlFile(InterfaceDescriptionPath());
  ITypeLib* lib = nullptr;
  ASSERT_EQ(LoadTypeLib(Wide(GeneratedTypeLibPath()).c_str(), &lib), S_OK);
  std::string dump = DumpTypeLib(lib);
  lib->Release();
  EXPECT_EQ(dump, DumpModel(module, idl::ParseIdlFile(StdOle2DescriptionPath())));
}
