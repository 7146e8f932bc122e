// What the type information of the generated library answers beyond the dump: name lookups,
// the two views of a dual interface, the import of stdole2, lifetimes.
#include "typelib_fixture.h"

namespace {

// Used to show that QueryInterface refuses this interface and nulls the output pointer.
const GUID kIID_ITypeInfo2 = {0x00020412, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
// Both views of the dual interface carry this one GUID, so it serves for looking the interface up
// and for checking either view or a base.
const GUID kIID_IVellumTag = {0x65EA8F07, 0x8532, 0x4412, {0xAE, 0x2E, 0x79, 0xC0, 0x23, 0xBD, 0x8F, 0x3E}};

// The first name is looked up as a member and the rest as parameters of that member. Parameter ids
// are zero-based positions in the declaration, in the order the caller asked: createnewifnotfound
// gives 1 and FRAMEID gives 0.
TEST_F(QuenbrookTypeLibTest, GetIDsOfNamesIgnoresCaseAndNamesParameterPositions) {
  ITypeInfo* tag = TypeInfoNamed(u"IVellumTag");
  ASSERT_NE(tag, nullptr);
  // The expected ids count on failure too. A name that is not found gets DISPID_UNKNOWN while the
  // others keep their ids; if the member itself is unknown, its parameters cannot be resolved
  // either, so both entries are DISPID_UNKNOWN.
  struct Case {
    std::vector<std::u16string> names;
    HRESULT status;
    std::vector<MEMBERID> ids;
  } cases[] = {
      {{u"findframe", u"createnewifnotfound", u"FRAMEID"}, S_OK, {4, 1, 0}},
      {{u"ITEM"}, S_OK, {0}},
      {{u"_NewEnum"}, S_OK, {DISPID_NEWENUM}},
      {{u"FindFrame", u"NoSuchParameter"}, DISP_E_UNKNOWNNAME, {4, DISPID_UNKNOWN}},
      {{u"NoSuchMember", u"FrameID"}, DISP_E_UNKNOWNNAME, {DISPID_UNKNOWN, DISPID_UNKNOWN}},
      {{u"GetTypeInfoCount"}, S_OK, {0x60010000}},  // from IDispatch, through stdole2
  };
  for (const Case& c : cases) {
    std::vector<LPOLESTR> names;
    // The call takes writable strings, so it works on copies. They are visited by reference below,
    // because the collected pointers must still be valid when the call is made.
    std::vector<std::u16string> copies = c.names;
    for (std::u16string& n : copies) names.push_back(n.data());
    // No case expects 12345, so an entry that the call leaves unwritten makes the comparison fail.
    std::vector<MEMBERID> ids(names.size(), 12345);
    EXPECT_EQ(tag->GetIDsOfNames(names.data(), UINT(names.size()), ids.data()), c.status);
    EXPECT_EQ(ids, c.ids);
  }
  tag->Release();
}

TEST_F(QuenbrookTypeLibTest, DualInterfaceHasADispatchViewAndAnInterfaceView) {
  ITypeInfo* dispatch = nullptr;
  // The GUID belongs to both views; the lookup is expected to give the dispatch view.
  ASSERT_EQ(lib_->GetTypeInfoOfGuid(kIID_IVellumTag, &dispatch), S_OK);
  // The dispatch view lists the members it inherits through stdole2 first.
  FUNCDESC* inherited = nullptr;
  ASSERT_EQ(dispatch->GetFuncDesc(0, &inherited), S_OK);
  // The same id that the stdole2 test below expects for the first member of IUnknown, so inherited
  // members keep their ids in the dispatch view.
  EXPECT_EQ(inherited->memid, 0x60000000);
  EXPECT_EQ(inherited->funckind, FUNC_DISPATCH);
  EXPECT_EQ(inherited->wFuncFlags, FUNCFLAG_FRESTRICTED);
  dispatch->ReleaseFuncDesc(inherited);
  TYPEKIND kind;
  // The position is written into the test, so a change in the order of the library's types can
  // call for a new index.
  ASSERT_EQ(lib_->GetTypeInfoType(10, &kind), S_OK);
  EXPECT_EQ(kind, TKIND_DISPATCH);

  HREFTYPE href = 0;
  ASSERT_EQ(dispatch->GetRefTypeOfImplType(UINT(-1), &href), S_OK);
  ITypeInfo* vtable = nullptr;
  ASSERT_EQ(dispatch->GetRefTypeInfo(href, &vtable), S_OK);
  TYPEATTR* attr = nullptr;
  ASSERT_EQ(vtable->GetTypeAttr(&attr), S_OK);
  EXPECT_EQ(attr->typekind, TKIND_INTERFACE);
  EXPECT_EQ(attr->guid, kIID_IVellumTag);
  // Seven entries come first: three of IUnknown and four of IDispatch. The size counts 4 bytes per
  // entry whatever the pointer size of the running process.
  EXPECT_EQ(attr->cbSizeVft, (7 + attr->cFuncs) * 4) << "in the 4-byte entries of a SYS_WIN32 file";
  vtable->ReleaseTypeAttr(attr);

  FUNCDESC* f = nullptr;
  ASSERT_EQ(vtable->GetFuncDesc(0, &f), S_OK);
  // Unlike cbSizeVft, the offset follows the pointer size of the process: 7 * 8 = 56 with 8-byte
  // pointers, 28 with 4-byte ones.
  EXPECT_EQ(f->oVft, SHORT(7 * sizeof(void*)));
  EXPECT_EQ(f->funckind, FUNC_PUREVIRTUAL);
  EXPECT_EQ(f->elemdescFunc.tdesc.vt, VT_HRESULT);
  vtable->ReleaseFuncDesc(f);

  ASSERT_EQ(vtable->GetRefTypeOfImplType(UINT(-1), &href), S_OK);
  ITypeInfo* back = nullptr;
  ASSERT_EQ(vtable->GetRefTypeInfo(href, &back), S_OK);
  // Going to the partner and back must end at the same object, not an equal copy. The pointer
  // still carries a reference of its own, which is released separately.
  EXPECT_EQ(back, dispatch);
  back->Release();

  ITypeInfo* coclass = TypeInfoNamed(u"VellumTag");
  ASSERT_NE(coclass, nullptr);
  // A coclass has no second view, so the special index is refused as not found.
  EXPECT_EQ(coclass->GetRefTypeOfImplType(UINT(-1), &href), TYPE_E_ELEMENTNOTFOUND);
  coclass->Release();
  vtable->Release();
  dispatch->Release();
}

// IVellumTag2 derives from IVellumTag: its dispatch view lists every member of both (and
// IDispatch's), so a late-bound caller finds the documented members through it by name;
// its v-table view holds its own members after IVellumTag's.
TEST_F(QuenbrookTypeLibTest, ADerivedDualInterfaceListsWhatItInherits) {
  const size_t kTagMembers = 45, kOwnMembers = 7;
  ITypeInfo* dispatch = TypeInfoNamed(u"IVellumTag2");
  ASSERT_NE(dispatch, nullptr);
  TYPEATTR* attr = nullptr;
  ASSERT_EQ(dispatch->GetTypeAttr(&attr), S_OK);
  EXPECT_EQ(attr->typekind, TKIND_DISPATCH);
  // 7 from IDispatch and IUnknown, 45 from IVellumTag and 7 of its own make 59.
  EXPECT_EQ(attr->cFuncs, 7 + kTagMembers + kOwnMembers);
  dispatch->ReleaseTypeAttr(attr);
  struct Case {
    const char16_t* name;
    MEMBERID id;
  } cases[] = {{u"Title", 13},  {u"findframe", 4},   {u"TagVersion", 43},
               {u"linked", 42}, {u"DeferSaves", 41}, {u"savetogether", 44}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    std::u16string name = c.name;
    LPOLESTR names[] = {name.data()};
    MEMBERID id = 0;
    EXPECT_EQ(dispatch->GetIDsOfNames(names, 1, &id), S_OK);
    EXPECT_EQ(id, c.id);
  }
  FUNCDESC* title = nullptr;
  // Index 21 skips the 7 members inherited through stdole2 and lands on the fifteenth member of
  // IVellumTag.
  ASSERT_EQ(dispatch->GetFuncDesc(7 + 14, &title), S_OK);
  EXPECT_EQ(title->memid, 13);
  EXPECT_EQ(title->invkind, INVOKE_PROPERTYGET);
  dispatch->ReleaseFuncDesc(title);

  // As a runtime shows it: the dispatch view derives from IDispatch, the v-table view from
  // IVellumTag's v-table view.
  const struct {
    bool vtableView;
    GUID base;
    TYPEKIND kind;
  } bases[] = {{false, IID_IDispatch, TKIND_INTERFACE}, {true, kIID_IVellumTag, TKIND_INTERFACE}};
  ITypeInfo* vtable = nullptr;
  HREFTYPE href = 0;
  ASSERT_EQ(dispatch->GetRefTypeOfImplType(UINT(-1), &href), S_OK);
  ASSERT_EQ(dispatch->GetRefTypeInfo(href, &vtable), S_OK);
  for (const auto& b : bases) {
    SCOPED_TRACE(b.vtableView);
    ITypeInfo* view = b.vtableView ? vtable : dispatch;
    // Index 0 is the base the view derives from, while -1 above was the partner view. href is
    // overwritten here, so the v-table view had to be fetched before the loop.
    ASSERT_EQ(view->GetRefTypeOfImplType(0, &href), S_OK);
    ITypeInfo* base = nullptr;
    ASSERT_EQ(view->GetRefTypeInfo(href, &base), S_OK);
    ASSERT_EQ(base->GetTypeAttr(&attr), S_OK);
    EXPECT_EQ(attr->guid, b.base);
    EXPECT_EQ(attr->typekind, b.kind);
    base->ReleaseTypeAttr(attr);
    base->Release();
  }
  ASSERT_EQ(vtable->GetTypeAttr(&attr), S_OK);
  // The v-table view counts just its own 7 functions, but the table size below also covers the
  // inherited entries: (7 + 45 + 7) * 4 = 236 bytes.
  EXPECT_EQ(attr->cFuncs, kOwnMembers);
  EXPECT_EQ(attr->cbSizeVft, (7 + kTagMembers + kOwnMembers) * 4);
  vtable->ReleaseTypeAttr(attr);
  FUNCDESC* first = nullptr;
  ASSERT_EQ(vtable->GetFuncDesc(0, &first), S_OK);
  // The first own member sits in slot 52, after 7 + 45 inherited ones, which is offset 416 with
  // 8-byte pointers.
  EXPECT_EQ(first->oVft, SHORT((7 + kTagMembers) * sizeof(void*)));
  vtable->ReleaseFuncDesc(first);
  vtable->Release();
  dispatch->Release();
}

// Gives up the fixture's reference to the library and then goes on using a type info taken from
// it, so the info itself has to keep the library alive.
TEST_F(QuenbrookTypeLibTest, LibraryLivesWhileATypeInfoDoes) {
  ITypeInfo* info = TypeInfoNamed(u"IVellumField");
  ASSERT_NE(info, nullptr);
  lib_->Release();
  // Cleared so that the member no longer points at a reference this test has already given up.
  lib_ = nullptr;
  ITypeLib* lib = nullptr;
  // Starts at a value other than the expected 1, so the call must really write the index.
  UINT index = 99;
  ASSERT_EQ(info->GetContainingTypeLib(&lib, &index), S_OK);
  EXPECT_EQ(index, 1u);
  EXPECT_EQ(lib->GetTypeInfoCount(), 14u);
  lib->Release();
  void* other = nullptr;
  EXPECT_EQ(info->QueryInterface(kIID_ITypeInfo2, &other), E_NOINTERFACE);
  EXPECT_EQ(other, nullptr);
  // There is no instance to invoke on, which has to be reported as a bad argument.
  EXPECT_EQ(info->Invoke(nullptr, 0, DISPATCH_METHOD, nullptr, nullptr, nullptr, nullptr), E_INVALIDARG);
  info->Release();
}

// On a match both calls write the library's spelling back into the caller's buffer, which is why
// the strings are writable. The length does not change, since only the case differs.
TEST_F(QuenbrookTypeLibTest, IsNameAndFindNameIgnoreCaseAndGiveTheLibrarySpelling) {
  std::u16string name = u"vellumtag";
  BOOL found = FALSE;
  ASSERT_EQ(lib_->IsName(name.data(), 0, &found), S_OK);
  EXPECT_TRUE(found);
  EXPECT_EQ(name, u"VellumTag");
  // A parameter name counts as a name of the library, not just types and members.
  std::u16string parameter = u"emailaddress";
  ASSERT_EQ(lib_->IsName(parameter.data(), 0, &found), S_OK);
  EXPECT_TRUE(found);
  EXPECT_EQ(parameter, u"EMailAddress");
  std::u16string none = u"NoSuchName";
  ASSERT_EQ(lib_->IsName(none.data(), 0, &found), S_OK);
  EXPECT_FALSE(found);

  std::u16string member = u"HASV1TAG";
  ITypeInfo* infos[4] = {};
  MEMBERID ids[4] = {};
  // Goes in as the room in the two arrays and comes back as the number of matches. Each match
  // carries a reference, so the single one found is released below.
  USHORT count = 4;
  ASSERT_EQ(lib_->FindName(member.data(), 0, infos, ids, &count), S_OK);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(ids[0], 19);
  EXPECT_EQ(member, u"HasV1Tag");
  infos[0]->Release();
}

TEST_F(QuenbrookTypeLibTest, DescriptionsAndDocumentationOfTheLibrary) {
  BSTR name = nullptr, help = nullptr, file = nullptr;
  ASSERT_EQ(lib_->GetDocumentation(-1, &name, &help, nullptr, &file), S_OK);
  EXPECT_EQ(std::u16string(name), u"QuenbrookLib");
  EXPECT_EQ(std::u16string(help), u"Quenbrook 1.0 Type Library");
  // A missing help file comes back as a null BSTR, not as an empty string.
  EXPECT_EQ(file, nullptr);
  SysFreeString(name);
  SysFreeString(help);
  // The library has 14 types, so 13 is the last valid index and 14 the first one refused.
  EXPECT_EQ(lib_->GetDocumentation(14, &name, nullptr, nullptr, nullptr), TYPE_E_ELEMENTNOTFOUND);
  ITypeInfo* info = nullptr;
  EXPECT_EQ(lib_->GetTypeInfo(14, &info), TYPE_E_ELEMENTNOTFOUND);
  ITypeComp* comp = nullptr;
  EXPECT_EQ(lib_->GetTypeComp(&comp), E_NOTIMPL);

  ITypeInfo* field = TypeInfoNamed(u"IVellumField");
  ASSERT_NE(field, nullptr);
  FUNCDESC* f = nullptr;
  EXPECT_EQ(field->GetFuncDesc(17, &f), TYPE_E_ELEMENTNOTFOUND);  // 7 inherited + 10
  VARDESC* v = nullptr;
  EXPECT_EQ(field->GetVarDesc(0, &v), TYPE_E_ELEMENTNOTFOUND);
  EXPECT_EQ(field->GetDocumentation(12345, &name, nullptr, nullptr, nullptr), TYPE_E_ELEMENTNOTFOUND);
  // Several descriptions at once, each alive until its own release.
  FUNCDESC* first = nullptr;
  FUNCDESC* second = nullptr;
  // Index 7 is the first member of the interface's own, after the 7 inherited ones.
  ASSERT_EQ(field->GetFuncDesc(7, &first), S_OK);
  ASSERT_EQ(field->GetFuncDesc(7, &second), S_OK);
  EXPECT_NE(first, second);
  field->ReleaseFuncDesc(first);
  // Read after the first description was released, to show that the two do not share storage.
  EXPECT_EQ(second->memid, 0);
  field->ReleaseFuncDesc(second);
  field->Release();
}

// The structures IUnknown's and IDispatch's members take are records laid out as a 32-bit
// system lays them out (the library is SYS_WIN32), and the members refer to them.
TEST(StdOle2, TheStructuresAreRecords) {
  ITypeLib* lib = nullptr;
  ASSERT_EQ(LoadTypeLib(u"stdole2.tlb", &lib), S_OK);
  // Offsets and sizes assume 4-byte pointers: DISPPARAMS is two pointers and two counts, 4 * 4 =
  // 16 bytes, and the last field of EXCEPINFO starts at 28 and ends at 32.
  struct Case {
    const char16_t* name;
    ULONG size;
    std::vector<ULONG> offsets;
  } cases[] = {
      {u"GUID", 16, {0, 4, 6, 8}},
      {u"DISPPARAMS", 16, {0, 4, 8, 12}},
      {u"EXCEPINFO", 32, {0, 2, 4, 8, 12, 16, 20, 24, 28}},
  };
  for (const Case& c : cases) {
    std::u16string name = c.name;
    ITypeInfo* info = nullptr;
    MEMBERID memid = 0;
    USHORT found = 1;
    ASSERT_EQ(lib->FindName(name.data(), 0, &info, &memid, &found), S_OK);
    ASSERT_EQ(found, 1);
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
    EXPECT_EQ(attr->typekind, TKIND_RECORD);
    EXPECT_EQ(attr->cbSizeInstance, c.size);
    EXPECT_EQ(attr->cbAlignment, 4);
    // An ASSERT, because the loop below uses the number of expected offsets to index the record's
    // fields.
    ASSERT_EQ(attr->cVars, c.offsets.size());
    info->ReleaseTypeAttr(attr);
    for (UINT v = 0; v < c.offsets.size(); ++v) {
      VARDESC* var = nullptr;
      ASSERT_EQ(info->GetVarDesc(v, &var), S_OK);
      EXPECT_EQ(var->varkind, VAR_PERINSTANCE);
      EXPECT_EQ(var->oInst, c.offsets[v]) << " field " << v;
      // The last field of GUID is an array held in place: eight bytes from offset 8 give the size
      // of 16.
      if (name == u"GUID" && v == 3) {
        ASSERT_EQ(var->elemdescVar.tdesc.vt, VT_CARRAY);
        EXPECT_EQ(var->elemdescVar.tdesc.lpadesc->tdescElem.vt, VT_UI1);
        EXPECT_EQ(var->elemdescVar.tdesc.lpadesc->rgbounds[0].cElements, 8u);
      }
      info->ReleaseVarDesc(var);
    }
    info->Release();
  }
  ITypeInfo* dispatch = nullptr;
  ASSERT_EQ(lib->GetTypeInfoOfGuid(IID_IDispatch, &dispatch), S_OK);
  FUNCDESC* invoke = nullptr;
  // This view lists just what IDispatch itself declares, so Invoke, its fourth method, is at index
  // 3.
  ASSERT_EQ(dispatch->GetFuncDesc(3, &invoke), S_OK);
  ASSERT_EQ(invoke->cParams, 8);
  // A reference into the FUNCDESC, so it has to be used before ReleaseFuncDesc. Parameter 4 is a
  // pointer to a user-defined type, whose reference is resolved through the same type info that
  // supplied it.
  const TYPEDESC& params = invoke->lprgelemdescParam[4].tdesc;
  ASSERT_EQ(params.vt, VT_PTR);
  ASSERT_EQ(params.lptdesc->vt, VT_USERDEFINED);
  ITypeInfo* record = nullptr;
  ASSERT_EQ(dispatch->GetRefTypeInfo(params.lptdesc->hreftype, &record), S_OK);
  BSTR recordName = nullptr;
  ASSERT_EQ(record->GetDocumentation(MEMBERID_NIL, &recordName, nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(std::u16string(recordName), u"DISPPARAMS");
  SysFreeString(recordName);
  record->Release();
  dispatch->ReleaseFuncDesc(invoke);
  dispatch->Release();
  lib->Release();
}

TEST(StdOle2, ThePlatformCarriesItsOwn) {
  ITypeLib* lib = nullptr;
  ASSERT_EQ(LoadTypeLib(u"stdole2.tlb", &lib), S_OK);
  TLIBATTR* attr = nullptr;
  ASSERT_EQ(lib->GetLibAttr(&attr), S_OK);
  // The extra parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ(attr->guid, (GUID{0x00020430, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}}));
  EXPECT_EQ(attr->wMajorVerNum, 2);
  EXPECT_EQ(attr->wMinorVerNum, 0);
  lib->ReleaseTLibAttr(attr);
  // Ids of the first member an interface declares itself. IUnknown starts at 0x60000000; the two
  // interfaces that derive directly from it both start at 0x60010000.
  struct Case {
    GUID iid;
    const char16_t* name;
    MEMBERID firstMember;
  } cases[] = {
      {IID_IUnknown, u"IUnknown", 0x60000000},
      {IID_IDispatch, u"IDispatch", 0x60010000},
      {IID_IEnumVARIANT, u"IEnumVARIANT", 0x60010000},
  };
  for (const Case& c : cases) {
    ITypeInfo* info = nullptr;
    ASSERT_EQ(lib->GetTypeInfoOfGuid(c.iid, &info), S_OK);
    BSTR name = nullptr;
    ASSERT_EQ(info->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(std::u16string(name), c.name);
    SysFreeString(name);
    FUNCDESC* f = nullptr;
    ASSERT_EQ(info->GetFuncDesc(0, &f), S_OK);
    EXPECT_EQ(f->memid, c.firstMember);
    info->ReleaseFuncDesc(f);
    info->Release();
  }
  lib->Release();
}

}  // namespace
