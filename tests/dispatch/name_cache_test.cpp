// The holder's name cache holds only entries that were read: a member whose description or
// name cannot be read leaves no entry, and the count is that of the filled entries.
#include <atlbase.h>
#include <atlcom.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Type information with three members; the description of the second, or the name of the
// third, cannot be read.
class PartlyReadable : public ITypeInfo {
 public:
  // Selects which of the two failures happens, so exactly one of the three members is unreadable
  // in either setting.
  explicit PartlyReadable(bool failDescription) : failDescription_(failDescription) {}
  STDMETHOD(QueryInterface)(REFIID, void** ppv) override {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // The object lives on the test's stack, so references are not counted and a release never
  // destroys it.
  STDMETHOD_(ULONG, AddRef)() override { return 1; }
  STDMETHOD_(ULONG, Release)() override { return 1; }
  STDMETHOD(GetTypeAttr)(TYPEATTR** attr) override {
    *attr = &attr_;
    // Tells the reader to ask for function indexes 0, 1 and 2.
    attr_.cFuncs = 3;
    return S_OK;
  }
  STDMETHOD(GetTypeComp)(ITypeComp**) override { return E_NOTIMPL; }
  // Hands out a description stored in the object itself, with IDs 10, 11 and 12 for the three
  // indexes. ReleaseFuncDesc therefore has nothing to free.
  STDMETHOD(GetFuncDesc)(UINT index, FUNCDESC** desc) override {
    if (failDescription_ && index == 1) return E_OUTOFMEMORY;
    funcs_[index].memid = MEMBERID(10 + index);
    *desc = &funcs_[index];
    return S_OK;
  }
  STDMETHOD(GetVarDesc)(UINT, VARDESC**) override { return E_NOTIMPL; }
  STDMETHOD(GetNames)(MEMBERID, BSTR*, UINT, UINT*) override { return E_NOTIMPL; }
  STDMETHOD(GetRefTypeOfImplType)(UINT, HREFTYPE*) override { return E_NOTIMPL; }
  STDMETHOD(GetImplTypeFlags)(UINT, INT*) override { return E_NOTIMPL; }
  STDMETHOD(GetIDsOfNames)(LPOLESTR*, UINT, MEMBERID*) override { return E_NOTIMPL; }
  STDMETHOD(Invoke)(PVOID, MEMBERID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
  // Makes the name from the ID, so name and ID can be checked as a pair. The string is newly
  // allocated and passes to the caller.
  STDMETHOD(GetDocumentation)(MEMBERID memid, BSTR* name, BSTR*, DWORD*, BSTR*) override {
    if (!failDescription_ && memid == 12) return TYPE_E_ELEMENTNOTFOUND;
    // The last character is the digit of the index: for ID 11, '0' + 11 - 10 gives '1' and the
    // name "Member1".
    std::u16string text = u"Member" + std::u16string(1, char16_t(u'0' + memid - 10));
    *name = SysAllocString(text.c_str());
    return S_OK;
  }
  STDMETHOD(GetDllEntry)(MEMBERID, INVOKEKIND, BSTR*, BSTR*, WORD*) override { return E_NOTIMPL; }
  STDMETHOD(GetRefTypeInfo)(HREFTYPE, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHOD(AddressOfMember)(MEMBERID, INVOKEKIND, PVOID*) override { return E_NOTIMPL; }
  STDMETHOD(CreateInstance)(IUnknown*, REFIID, PVOID*) override { return E_NOTIMPL; }
  STDMETHOD(GetMops)(MEMBERID, BSTR*) override { return E_NOTIMPL; }
  STDMETHOD(GetContainingTypeLib)(ITypeLib**, UINT*) override { return E_NOTIMPL; }
  STDMETHOD_(void, ReleaseTypeAttr)(TYPEATTR*) override {}
  STDMETHOD_(void, ReleaseFuncDesc)(FUNCDESC*) override {}
  STDMETHOD_(void, ReleaseVarDesc)(VARDESC*) override {}

 private:
  bool failDescription_;
  TYPEATTR attr_{};
  FUNCDESC funcs_[3]{};
};

// Covers a gap in the middle and one at the end. When index 1 fails, "Member2" has to move up to
// the second entry, directly after "Member0", with its own ID 12.
TEST(NameCache, OnlyReadEntriesAreFilledAndCounted) {
  const struct {
    bool failDescription;
    std::vector<std::pair<std::u16string, DISPID>> entries;
  } cases[] = {
      {true, {{u"Member0", 10}, {u"Member2", 12}}},
      {false, {{u"Member0", 10}, {u"Member1", 11}}},
  };
  for (const auto& c : cases) {
    PartlyReadable info(c.failDescription);
    CComTypeInfoHolder::stringdispid* names = nullptr;
    int count = CComTypeInfoHolder::BuildNameCache(&info, &names);
    // Stops the test on a wrong count, because the loop below uses it to index the expected
    // entries.
    ASSERT_EQ(count, int(c.entries.size()));
    for (int i = 0; i < count; ++i) {
      EXPECT_EQ(std::u16string(names[i].bstr), c.entries[size_t(i)].first);
      // The length of "Member0" in characters, without the terminator.
      EXPECT_EQ(names[i].nLen, 7);
      EXPECT_EQ(names[i].id, c.entries[size_t(i)].second);
    }
    // Gets the number of filled entries, which is 2 here, and not the 3 functions the type
    // information reports.
    CComTypeInfoHolder::FreeNameCache(names, count);
  }
}

}  // namespace
