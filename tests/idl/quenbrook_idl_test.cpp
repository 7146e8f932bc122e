// The real interface description parses into the model the outputs are written from.
#include <gtest/gtest.h>

#include <algorithm>

#include "idl_parser.h"
#include "type_library_order.h"

namespace {

// Parses the description named by QUENBROOK_IDL_PATH and compares the module with values written
// out by hand: enumerations, members with their order, ids and kinds, parameters, coclasses and
// the order of type library entries. All tests read one constant module through this accessor, so
// none can disturb another. Many expectations address declarations by position, so reordering the
// description breaks them even when every declaration is still there.
const idl::Module& Quenbrook() {
  // Parsing happens on the first call. If it throws, the static stays uninitialised and the next
  // test that asks parses again, so one broken description fails each test that uses it.
  static const idl::Module module = idl::ParseIdlFile(QUENBROOK_IDL_PATH);
  return module;
}

// The kind is part of the search because the get and put of a property are separate methods with
// one name, such as Artist. The result refers into the interface passed in and lives as long as it
// does.
const idl::Method& Member(const idl::Interface& itf, const std::string& name, idl::InvokeKind kind) {
  auto found = std::find_if(itf.methods.begin(), itf.methods.end(),
                            [&](const idl::Method& m) { return m.name == name && m.kind == kind; });
  EXPECT_NE(found, itf.methods.end()) << name;
  return *found;
}

TEST(QuenbrookIdl, EnumerationsHaveContiguousValuesFromZero) {
  struct Case {
    const char* name;
    size_t count;
    const char* uuid;
  };
  // The uuid text is expected in upper case and without braces.
  for (const Case& c : {Case{"eID3FieldTypes", 45, "31A4741F-563B-480D-BA92-9452272C8EA6"},
                        Case{"eID3FrameTypes", 96, "EADEBE51-C8F9-49EE-B84D-B97C979DFD42"}}) {
    const idl::Enum* e = Quenbrook().find_enum(c.name);
    ASSERT_NE(e, nullptr) << c.name;
    // The enumeration is anonymous in the description; the name used for the lookup is that of its
    // typedef.
    EXPECT_TRUE(e->tag.empty());
    ASSERT_TRUE(e->uuid);
    EXPECT_EQ(e->uuid->text(), c.uuid);
    ASSERT_EQ(e->constants.size(), c.count) << c.name;
    // Each value equals its index, which is what lets the check below take constants[47] for the
    // enumerator whose value is 47.
    for (size_t i = 0; i < e->constants.size(); ++i) EXPECT_EQ(e->constants[i].value, static_cast<int64_t>(i));
  }
  EXPECT_EQ(Quenbrook().find_enum("eID3FrameTypes")->constants[47].name, "ID3_TITLE");
}

TEST(QuenbrookIdl, TagMembersKeepTheirOrderIdsAndKinds) {
  const idl::Interface* tag = Quenbrook().find_interface("IVellumTag");
  ASSERT_NE(tag, nullptr);
  // Ids are listed by position because declaration order becomes v-table order, so a moved member
  // breaks callers even with its id unchanged. A repeated id is the get and put of one property:
  // positions 10 and 11 both hold 11, for Artist. The 0 at position 5 is the default member, Item,
  // and -4 is the standard DISPID of an enumerator.
  const std::vector<int32_t> expected_ids = {1,  2,  3,  4,  5,  0,  7,  8,  9,  10, 11, 11, 12, 12, 13,
                                             13, 14, 14, 15, 15, 16, 16, 17, 17, 18, 18, 19, 20, 21, 22,
                                             23, 23, 24, 24, 25, 25, 26, 26, 27, 28, 29, 35, 37, -4, 40};
  // A fatal check, since the loop below indexes the methods by the length of the expected list.
  ASSERT_EQ(tag->methods.size(), 45u);
  for (size_t i = 0; i < expected_ids.size(); ++i) {
    ASSERT_TRUE(tag->methods[i].id) << i;
    EXPECT_EQ(*tag->methods[i].id, expected_ids[i]) << tag->methods[i].name;
  }
  using K = idl::InvokeKind;
  // Names and kinds are spelled out for the first twelve members only; the ids above cover the
  // full list.
  const std::vector<std::pair<const char*, K>> kinds = {
      {"Link", K::Method},       {"Clear", K::Method},      {"HasChanged", K::PropertyGet}, {"FindFrame", K::Method},
      {"Count", K::PropertyGet}, {"Item", K::PropertyGet},  {"SaveV1Tag", K::Method},       {"StripV1Tag", K::Method},
      {"SaveV2Tag", K::Method},  {"StripV2Tag", K::Method}, {"Artist", K::PropertyGet},     {"Artist", K::PropertyPut}};
  for (size_t i = 0; i < kinds.size(); ++i) {
    EXPECT_EQ(tag->methods[i].name, kinds[i].first);
    EXPECT_EQ(tag->methods[i].kind, kinds[i].second) << kinds[i].first;
  }
  EXPECT_EQ(tag->base_name, "IDispatch");
  // IDispatch is named as the base but comes from an import, so it has no index into this module's
  // interfaces.
  EXPECT_FALSE(tag->base_index);
  EXPECT_TRUE(tag->dual && tag->object && tag->nonextensible && tag->oleautomation);
  EXPECT_EQ(tag->pointer_default, idl::PointerDefault::Unique);
  EXPECT_EQ(tag->uuid->text(), "65EA8F07-8532-4412-AE2E-79C023BD8F3E");
}

TEST(QuenbrookIdl, ParameterAttributesAndTypes) {
  const idl::Interface& tag = *Quenbrook().find_interface("IVellumTag");
  const idl::Method& find = Member(tag, "FindFrame", idl::InvokeKind::Method);
  ASSERT_EQ(find.parameters.size(), 3u);
  const idl::Parameter& create = find.parameters[1];
  EXPECT_EQ(create.name, "CreateNewIfNotFound");
  EXPECT_TRUE(create.in && create.optional && !create.out);
  ASSERT_TRUE(create.default_value);
  EXPECT_FALSE(create.default_value->is_string);
  // The default is kept as a plain integer; -1 is VARIANT_TRUE.
  EXPECT_EQ(create.default_value->integer, -1);
  EXPECT_EQ(create.type.base, idl::BaseType::VariantBool);

  EXPECT_EQ(find.parameters[0].type.base, idl::BaseType::Named);
  EXPECT_EQ(find.parameters[0].type.named_kind, idl::NamedKind::Enum);
  const idl::Parameter& result = find.parameters[2];
  EXPECT_TRUE(result.out && result.retval);
  EXPECT_EQ(result.type.named_kind, idl::NamedKind::Interface);
  // A named type stores its kind and an index into the list of that kind, so the name is reached
  // through the module.
  EXPECT_EQ(Quenbrook().interfaces[result.type.named_index].name, "IVellumFrame");
  // Both stars of the IVellumFrame** result are counted.
  EXPECT_EQ(result.type.pointer_level, 2);

  const idl::Method& new_enum = Member(tag, "_NewEnum", idl::InvokeKind::PropertyGet);
  EXPECT_TRUE(new_enum.restricted);
  // A missing helpstring stays empty in the model, distinct from one that is present.
  EXPECT_FALSE(new_enum.helpstring);
  EXPECT_EQ(new_enum.parameters[0].type.base, idl::BaseType::Unknown);

  // Three FileName parameters are written without a direction.
  const idl::Interface& field = *Quenbrook().find_interface("IVellumField");
  for (const idl::Method* m :
       {&Member(tag, "Link", idl::InvokeKind::Method), &Member(field, "CopyDataToFile", idl::InvokeKind::Method),
        &Member(field, "CopyDataFromFile", idl::InvokeKind::Method)}) {
    ASSERT_EQ(m->parameters.size(), 1u);
    const idl::Parameter& p = m->parameters[0];
    EXPECT_EQ(p.name, "FileName");
    EXPECT_EQ(p.type.base, idl::BaseType::Bstr);
    // The model records just what was written: a parameter without a direction is not turned into
    // an in parameter.
    EXPECT_FALSE(p.in || p.out || p.retval || p.optional) << m->name;
  }
}

TEST(QuenbrookIdl, LibraryAndCoclasses) {
  ASSERT_TRUE(Quenbrook().library);
  const idl::Library& library = *Quenbrook().library;
  EXPECT_EQ(library.name, "QuenbrookLib");
  EXPECT_EQ(library.uuid->text(), "B1249413-C714-4852-B58F-513B5BC2A531");
  EXPECT_EQ(library.version_major, 1);
  EXPECT_EQ(library.version_minor, 0);
  EXPECT_EQ(library.helpstring, "Quenbrook 1.0 Type Library");
  // The description gives no lcid, and the model leaves it unset instead of storing 0.
  EXPECT_FALSE(library.lcid);
  EXPECT_EQ(library.importlibs, std::vector<std::string>{"stdole2.tlb"});
  EXPECT_EQ(Quenbrook().imports, (std::vector<std::string>{"oaidl.idl", "ocidl.idl"}));

  ASSERT_EQ(Quenbrook().coclasses.size(), 3u);
  const idl::Coclass& tag = Quenbrook().coclasses[2];
  EXPECT_EQ(tag.name, "VellumTag");
  EXPECT_EQ(tag.uuid->text(), "7226136B-71C1-4F47-88C1-6D9AF9BEEFF0");
  // The second version of an interface is its class's default; the documented one stays listed.
  struct Listed {
    size_t coclass;
    const char* defaultInterface;
    const char* documented;
  };
  // The first field is the position of the coclass in the module, so 1 is the frame class and 2
  // the tag class.
  for (const Listed& c : {Listed{1, "IVellumFrame2", "IVellumFrame"}, Listed{2, "IVellumTag2", "IVellumTag"}}) {
    const idl::Coclass& coclass = Quenbrook().coclasses[c.coclass];
    ASSERT_EQ(coclass.interfaces.size(), 2u) << coclass.name;
    EXPECT_TRUE(coclass.interfaces[0].is_default);
    EXPECT_FALSE(coclass.interfaces[1].is_default);
    // Listing order is checked along with the default flag: the default interface must come first.
    EXPECT_EQ(Quenbrook().interfaces[coclass.interfaces[0].interface_index].name, c.defaultInterface);
    EXPECT_EQ(Quenbrook().interfaces[coclass.interfaces[1].interface_index].name, c.documented);
  }
}

// The members scripts reach beyond the documented ones: in interfaces derived from the
// documented ones, dual like them, with DISPIDs none of the documented members has.
TEST(QuenbrookIdl, SecondInterfacesDeriveFromTheDocumentedOnes) {
  // Members and ids run in parallel: entry i of each describes method i of the interface.
  struct Second {
    const char* name;
    const char* base;
    const char* uuid;
    std::vector<std::pair<const char*, idl::InvokeKind>> members;
    std::vector<int32_t> ids;
  };
  using K = idl::InvokeKind;
  const Second seconds[] = {
      {"IVellumFrame2", "IVellumFrame", "305E9F6F-20FE-49F0-BC48-39715C0316AA", {{"TextID", K::PropertyGet}}, {6}},
      {"IVellumTag2",
       "IVellumTag",
       "4E5341E3-6E2B-43B5-9FFD-0AD8569D4067",
       {{"DeferSaves", K::PropertyGet},
        {"DeferSaves", K::PropertyPut},
        {"Linked", K::PropertyGet},
        {"TagVersion", K::PropertyGet},
        {"TagVersion", K::PropertyPut},
        {"SaveTogether", K::Method},
        {"WriteTogether", K::Method}},
       {41, 41, 42, 43, 43, 44, 45}},
  };
  for (const Second& second : seconds) {
    const idl::Interface* itf = Quenbrook().find_interface(second.name);
    ASSERT_NE(itf, nullptr) << second.name;
    EXPECT_EQ(itf->base_name, second.base);
    ASSERT_TRUE(itf->base_index);
    EXPECT_EQ(Quenbrook().interfaces[*itf->base_index].name, second.base);
    EXPECT_TRUE(itf->dual && itf->object && itf->nonextensible && itf->oleautomation) << second.name;
    EXPECT_EQ(itf->uuid->text(), second.uuid);
    // Only the members an interface adds are in its own list; those it inherits are reached
    // through base_index.
    ASSERT_EQ(itf->methods.size(), second.members.size()) << second.name;
    const idl::Interface& base = Quenbrook().interfaces[*itf->base_index];
    for (size_t i = 0; i < itf->methods.size(); ++i) {
      EXPECT_EQ(itf->methods[i].name, second.members[i].first);
      EXPECT_EQ(itf->methods[i].kind, second.members[i].second) << second.members[i].first;
      ASSERT_TRUE(itf->methods[i].id);
      EXPECT_EQ(*itf->methods[i].id, second.ids[i]);
      // A dual interface answers its own and its inherited members through one Invoke, so a shared
      // DISPID would stand for two members. The ids of IVellumTag2 start at 41, just past the 40
      // that ends its base's list.
      for (const idl::Method& documented : base.methods)
        EXPECT_NE(documented.id, itf->methods[i].id) << second.name << "." << itf->methods[i].name;
    }
  }
}

// Numbers are positions within each kind. Types appear close to their first use: enumeration 0,
// eID3FieldTypes, comes directly after interface 1, IVellumFrame, whose get_Field takes it. The
// last two checks tie those positions to names, so a reordered description is easier to tell from
// a changed ordering rule.
TEST(QuenbrookIdl, TypeLibraryEntryOrder) {
  using E = idl::EntryKind;
  // A derived interface follows the interface it derives from.
  const std::vector<idl::TypeLibraryEntry> expected = {
      {E::Coclass, 0},   {E::Interface, 0}, {E::Coclass, 1}, {E::Interface, 1}, {E::Alias, 0},
      {E::Enum, 0},      {E::Alias, 1},     {E::Enum, 1},    {E::Interface, 2}, {E::Coclass, 2},
      {E::Interface, 3}, {E::Interface, 4}, {E::Alias, 2},   {E::Enum, 2}};
  EXPECT_EQ(idl::TypeLibraryOrder(Quenbrook()), expected);
  EXPECT_EQ(Quenbrook().enums[0].name, "eID3FieldTypes");
  EXPECT_EQ(Quenbrook().interfaces[1].name, "IVellumFrame");
}

}  // namespace
