// Constructs Quenbrook.idl does not use but the model covers: base interfaces of this file,
// declarations inside the library, implicit enumeration values, unsigned and reference types.
#include <gtest/gtest.h>

#include "cpp_names.h"
#include "header_writer.h"
#include "idl_parser.h"
#include "type_library_order.h"

namespace {

// Parses small descriptions held in memory and follows the resulting module through its users: the
// lookups and indices of the model, the order of type library entries, the C++ spellings and the
// written header. Each test parses its own module, so only the sample text is shared. Expected
// entries refer to declarations by their index per kind, so adding or moving a declaration in the
// sample shifts the numbers the tests expect.
constexpr const char* kSample = R"(
import "oaidl.idl";
typedef [uuid(00000000-0000-0000-0000-0000000000E1)] enum eOutside { O_A, O_B = 0x10, O_C } eOutside;
typedef enum { U_A = -2, U_B } eUnused;
[object, uuid(00000000-0000-0000-0000-0000000000B1), dual] interface IBase : IDispatch {
  [id(1), hidden] HRESULT Ping([in] unsigned long a, [in] unsigned char b, [in] byte c, [in] float d);
};
[object, uuid(00000000-0000-0000-0000-0000000000D1), dual] interface IDerived : IBase {
  [propputref, id(2)] HRESULT Other([in] IDispatch *value);
  [propget, id(3)] HRESULT Mode([out, retval] eOutside *mode);
  [id(4)] HRESULT Named([in, defaultvalue("x")] BSTR s, [out, retval] IBase **result);
};
[uuid(00000000-0000-0000-0000-0000000000A1), version(2.5), lcid(0x409)]
library SampleLib {
  importlib("stdole2.tlb");
  typedef enum tagInside { I_A = 7 } eInside;
  [uuid(00000000-0000-0000-0000-0000000000C1)] coclass Sample { [default] interface IDerived; [source] interface IBase; };
};
)";

TEST(IdlModel, ResolvesTheSampleAndOrdersItsLibrary) {
  idl::Module module = idl::ParseIdl(kSample, "sample.idl");
  const idl::Enum& outside = *module.find_enum("eOutside");
  EXPECT_EQ(outside.tag, "eOutside");
  ASSERT_EQ(outside.constants.size(), 3u);
  // An enumerator without a value is one more than its predecessor: O_B is 0x10, or 16, so O_C is
  // 17. The same rule takes U_B from -2 to -1 below.
  EXPECT_EQ(outside.constants[1].value, 16);
  EXPECT_EQ(outside.constants[2].value, 17);
  EXPECT_EQ(module.find_enum("eUnused")->constants[1].value, -1);

  const idl::Interface& derived = *module.find_interface("IDerived");
  // The index is set when the base interface is declared in the same module, as IBase is; it must
  // be checked before it is dereferenced.
  ASSERT_TRUE(derived.base_index);
  EXPECT_EQ(module.interfaces[*derived.base_index].name, "IBase");
  EXPECT_EQ(derived.methods[2].parameters[0].default_value->text, "x");
  EXPECT_TRUE(module.find_interface("IBase")->methods[0].hidden);

  const idl::Library& library = *module.library;
  EXPECT_EQ(library.version_major, 2);
  EXPECT_EQ(library.version_minor, 5);
  EXPECT_EQ(library.lcid, 0x409u);
  // Entry 1 is the second interface listed in the coclass, the one marked source.
  EXPECT_TRUE(module.coclasses[0].interfaces[1].is_source);

  // Enums: 0 eOutside, 1 eUnused, 2 eInside; interfaces: 0 IBase, 1 IDerived.
  using E = idl::EntryKind;
  // The library's own declarations lead, followed by what they refer to from outside it. IBase
  // precedes IDerived although the coclass lists it second, because IDerived needs its base.
  // eOutside comes in through the parameter of Mode, and each alias stands before its enumeration.
  // Nothing in the library mentions eUnused, so enumeration 1 has no entry.
  const std::vector<idl::TypeLibraryEntry> expected = {
      {E::Alias, 2}, {E::Enum, 2}, {E::Coclass, 0}, {E::Interface, 0}, {E::Interface, 1}, {E::Alias, 0}, {E::Enum, 0}};
  EXPECT_EQ(idl::TypeLibraryOrder(module), expected);
}

TEST(IdlModel, CppSpellings) {
  idl::Module module = idl::ParseIdl(kSample, "sample.idl");
  const idl::Method& ping = module.find_interface("IBase")->methods[0];
  // IDL unsigned char and byte have the same size but keep separate spellings, UCHAR and BYTE.
  const char* expected[] = {"ULONG a", "UCHAR b", "BYTE c", "FLOAT d"};
  for (size_t i = 0; i < 4; ++i)
    EXPECT_EQ(idl::CppDeclaration(ping.parameters[i].type, ping.parameters[i].name), expected[i]);
  const idl::Interface& derived = *module.find_interface("IDerived");
  // The prefix comes from the invoke kind: propputref gives putref_, propget gives get_, and a
  // plain method keeps its bare name.
  EXPECT_EQ(idl::CppMemberName(derived.methods[0]), "putref_Other");
  EXPECT_EQ(idl::CppMemberName(derived.methods[1]), "get_Mode");
  EXPECT_EQ(idl::CppMemberName(derived.methods[2]), "Named");
  EXPECT_EQ(idl::CppDeclaration(derived.methods[2].parameters[1].type, "result"), "IBase **result");

  std::string header = idl::WriteHeader(module, "sample_h.h");
  // The header uses the tag, not the typedef name, after enum, and fixes the underlying type to
  // LONG.
  EXPECT_NE(header.find("typedef enum tagInside : LONG {"), std::string::npos);
  EXPECT_NE(header.find("IDerived : public IBase {"), std::string::npos);
  EXPECT_NE(header.find("EXTERN_C const GUID GUID_eOutside;"), std::string::npos);
  // Only an enumeration with a uuid gets a GUID constant; eUnused has none.
  EXPECT_EQ(header.find("GUID_eUnused"), std::string::npos);
}

}  // namespace

namespace {

// Structures: fields in order, fixed arrays, references to them from members, a header
// declaration and a record entry of their own.
TEST(IdlModel, StructuresBecomeRecords) {
  // Pair holds a Point by value and another by pointer, and a method takes a Pair, so struct names
  // are resolved from both fields and parameters.
  constexpr const char* kRecords = R"(
[uuid(00000000-0000-0000-0000-0000000000A2), version(1.0)]
library RecordLib {
  typedef struct tagPoint { long x; unsigned char tags[4]; SCODE status; } Point;
  typedef struct Pair { Point first; Point* second; } Pair;
  [object, uuid(00000000-0000-0000-0000-0000000000B2)] interface IUse : IUnknown {
    HRESULT Take([in] Pair* pair);
  };
};
)";
  idl::Module module = idl::ParseIdl(kRecords, "records.idl");
  const idl::Struct& point = *module.find_struct("Point");
  EXPECT_EQ(point.tag, "tagPoint");
  ASSERT_EQ(point.fields.size(), 3u);
  EXPECT_EQ(point.fields[1].array_size, 4u);
  // SCODE stays a base type of its own instead of being folded into long, so the header can spell
  // it as written.
  EXPECT_EQ(point.fields[2].type.base, idl::BaseType::Scode);
  const idl::Struct& pair = *module.find_struct("Pair");
  EXPECT_EQ(pair.fields[0].type.named_kind, idl::NamedKind::Struct);
  EXPECT_EQ(module.interfaces[0].methods[0].parameters[0].type.named_kind, idl::NamedKind::Struct);
  std::vector<idl::TypeLibraryEntry> order = idl::TypeLibraryOrder(module);
  // Unlike the enumerations above, a structure has one record entry and no alias.
  EXPECT_EQ(order, (std::vector<idl::TypeLibraryEntry>{
                       {idl::EntryKind::Record, 0}, {idl::EntryKind::Record, 1}, {idl::EntryKind::Interface, 0}}));
  std::string header = idl::WriteHeader(module, "records.h");
  // The match includes line breaks and indentation, so a change to the writer's layout fails here
  // too.
  EXPECT_NE(header.find("typedef struct tagPoint {\n  LONG x;\n  UCHAR tags[4];\n  SCODE status;\n} Point;"),
            std::string::npos)
      << header;
}

TEST(IdlModel, StructureMistakesAreErrors) {
  // The last case contains itself by value, which would need its own complete size; S is not yet
  // defined at that point.
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"typedef struct S { long a; long a; } S;", "field 'a' is declared twice"},
      {"typedef struct S { eNone a; } S;", "undefined type 'eNone'"},
      {"typedef struct S { } S;", "at least one field"},
      {"typedef struct S { long a[0]; } S;", "array size"},
      {"typedef struct S { S inner; } S;", "must be defined before"},
  };
  // Any standard exception is accepted here, and only its text is compared; positions are left to
  // the tests of parse errors.
  for (const auto& c : cases) {
    try {
      idl::ParseIdl(c.text, "bad.idl");
      ADD_FAILURE() << c.text;
    } catch (const std::exception& error) {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
    }
  }
}

}  // namespace
