// What the type library says of a member, as the hosts read it: parameters with their types,
// the ones that may be left out and their defaults, a put's value, what a member answers.
#include "host/automation/member_description.h"

#include <gtest/gtest.h>

#include <atlbase.h>

#include "host/automation/automation_text.h"
#include "host/automation/type_library.h"

namespace {

// The members of the dispatch interface `name` of the generated type library.
std::vector<MemberDescription> MembersOf(const char* name) {
  CComPtr<ITypeLib> library;
  EXPECT_EQ(LoadTypeLibEx(WideOfUtf8(QUENBROOK_TLB_PATH).c_str(), REGKIND_NONE, &library), S_OK);
  std::vector<MemberDescription> members;
  if (!library) return members;
  ForEachType(library, TKIND_DISPATCH, [&](UINT index, ITypeInfo* info) {
    CComBSTR found;
    library->GetDocumentation(static_cast<INT>(index), &found, nullptr, nullptr, nullptr);
    if (Utf8Of(found.m_str) == name) members = DescribeMembers(info);
  });
  return members;
}

const MemberDescription* Find(const std::vector<MemberDescription>& members, const std::string& name, INVOKEKIND kind) {
  for (const MemberDescription& member : members)
    if (member.name == name && member.kind == kind) return &member;
  return nullptr;
}

TEST(MemberDescription, AMethodsOptionalParameterHasItsDefaultAndTheResultItsInterface) {
  const std::vector<MemberDescription> members = MembersOf("IVellumTag");
  const MemberDescription* findFrame = Find(members, "FindFrame", INVOKE_FUNC);
  ASSERT_NE(findFrame, nullptr);
  ASSERT_EQ(findFrame->parameters.size(), 2u);
  const ParameterDescription& id = findFrame->parameters[0];
  EXPECT_EQ(id.name, "FrameID");
  EXPECT_EQ(id.type.vt, VT_I4);
  EXPECT_TRUE(id.type.enumeration);
  EXPECT_FALSE(id.optional);
  const ParameterDescription& create = findFrame->parameters[1];
  EXPECT_EQ(create.name, "CreateNewIfNotFound");
  EXPECT_EQ(create.type.vt, VT_BOOL);
  EXPECT_TRUE(create.optional);
  ASSERT_TRUE(create.value);
  EXPECT_FALSE(create.value->text);
  EXPECT_EQ(create.value->number, -1);
  EXPECT_EQ(findFrame->returns.vt, VT_USERDEFINED);
  EXPECT_EQ(findFrame->returns.name, "IVellumFrame");
  EXPECT_EQ(findFrame->help, "method FindFrame");
}

TEST(MemberDescription, APutsValueComesAfterItsArgumentsNamedValue) {
  const std::vector<MemberDescription> members = MembersOf("IVellumField");
  const MemberDescription* put = Find(members, "Text", INVOKE_PROPERTYPUT);
  const MemberDescription* get = Find(members, "Text", INVOKE_PROPERTYGET);
  ASSERT_NE(put, nullptr);
  ASSERT_NE(get, nullptr);
  ASSERT_EQ(put->parameters.size(), 2u);
  EXPECT_EQ(put->parameters[0].name, "ItemNum");
  EXPECT_EQ(put->parameters[1].name, "value");
  EXPECT_EQ(put->parameters[1].type.vt, VT_BSTR);
  EXPECT_EQ(put->returns.vt, VT_VOID);
  ASSERT_EQ(get->parameters.size(), 1u);
  EXPECT_EQ(get->returns.vt, VT_BSTR);
  EXPECT_EQ(get->id, put->id);
}
}  // namespace
