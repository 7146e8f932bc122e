/*
 * Pins down who owns the value in a VARIANT: VariantClear frees a value held directly but not one
 * held through VT_BYREF, VariantCopy duplicates the first kind and copies only the pointer of the
 * second, and VariantCopyInd turns a reference into an owned copy. Ownership is observed from
 * outside, through CountingUnknown's reference count, unequal pointers and contents that are still
 * readable. The tests share no state, but within a test the same VARIANTs are reused, so a step
 * can depend on what the one before it left there.
 */
#include <ole2.h>
#include <gtest/gtest.h>

#include "variant/test_objects.h"

namespace {

using variant_test::CountingUnknown;

TEST(VariantLifetime, ClearFreesOwnedValuesAndLeavesEmpty) {
  CountingUnknown object;
  VARIANT v;
  VariantInit(&v);
  EXPECT_EQ(v.vt, VT_EMPTY);

  v.vt = VT_BSTR;
  v.bstrVal = SysAllocString(u"owned");  // the leak checker sees it if Clear does not free it
  EXPECT_EQ(VariantClear(&v), S_OK);
  EXPECT_EQ(v.vt, VT_EMPTY);

  // Stands for the reference the VARIANT is about to own: the count goes from 1 to 2 here, and the
  // Release in VariantClear brings it back to 1.
  object.AddRef();
  v.vt = VT_UNKNOWN;
  v.punkVal = &object;
  EXPECT_EQ(VariantClear(&v), S_OK);
  EXPECT_EQ(object.references, 1u);

  v.vt = VT_ARRAY | VT_BSTR;
  v.parray = SafeArrayCreateVector(VT_BSTR, 0, 2);
  // Only element 1 is set. Element 0 stays null, so the clear meets a null BSTR as well as one it
  // has to free.
  static_cast<BSTR*>(v.parray->pvData)[1] = SysAllocString(u"element");
  EXPECT_EQ(VariantClear(&v), S_OK);
  EXPECT_EQ(v.vt, VT_EMPTY);
}

TEST(VariantLifetime, ClearLeavesReferencedValuesAlone) {
  BSTR text = SysAllocString(u"kept");
  CountingUnknown object;
  IUnknown* pointer = &object;
  VARIANT v;
  v.vt = VT_BSTR | VT_BYREF;
  v.pbstrVal = &text;
  EXPECT_EQ(VariantClear(&v), S_OK);
  v.vt = VT_UNKNOWN | VT_BYREF;
  v.ppunkVal = &pointer;
  EXPECT_EQ(VariantClear(&v), S_OK);
  EXPECT_EQ(object.references, 1u);
  EXPECT_EQ(std::u16string(text), u"kept");
  SysFreeString(text);
}

TEST(VariantLifetime, InvalidTypesAreRefused) {
  // VT_VARIANT is valid only together with VT_BYREF or VT_ARRAY, VT_EMPTY has nothing to refer to,
  // and VT_VECTOR belongs to property sets, not to VARIANTs.
  for (VARTYPE vt : {VARTYPE(VT_VOID), VARTYPE(VT_HRESULT), VARTYPE(VT_VARIANT), VARTYPE(VT_EMPTY | VT_BYREF),
                     VARTYPE(VT_I4 | VT_VECTOR), VARTYPE(0x7F)}) {
    VARIANT v;
    v.vt = vt;
    v.llVal = 0;
    EXPECT_EQ(VariantClear(&v), DISP_E_BADVARTYPE) << vt;
    // The refused clear keeps the type, so the same VARIANT then serves as the bad source of the
    // copy.
    EXPECT_EQ(v.vt, vt);
    VARIANT copy;
    VariantInit(&copy);
    EXPECT_EQ(VariantCopy(&copy, &v), DISP_E_BADVARTYPE) << vt;
  }
  EXPECT_EQ(VariantClear(nullptr), E_INVALIDARG);
}

TEST(VariantLifetime, CopyIsDeep) {
  CountingUnknown object;
  VARIANT source, copy;
  VariantInit(&copy);

  source.vt = VT_BSTR;
  // The explicit length keeps the embedded null: a copy measured up to the first null would hold 1
  // character, not 3.
  source.bstrVal = SysAllocStringLen(u"a\0b", 3);
  ASSERT_EQ(VariantCopy(&copy, &source), S_OK);
  EXPECT_EQ(copy.vt, VT_BSTR);
  EXPECT_NE(copy.bstrVal, source.bstrVal);
  EXPECT_EQ(std::u16string(copy.bstrVal, SysStringLen(copy.bstrVal)), std::u16string(u"a\0b", 3));
  VariantClear(&source);

  // Copying over a value frees that value first.
  source.vt = VT_UNKNOWN;
  // Borrowed without an AddRef, so the copy alone takes the count from 1 to 2. For the same reason
  // source is overwritten below and not cleared while it holds this pointer.
  source.punkVal = &object;
  ASSERT_EQ(VariantCopy(&copy, &source), S_OK);
  EXPECT_EQ(copy.punkVal, &object);
  EXPECT_EQ(object.references, 2u);
  VariantClear(&copy);
  EXPECT_EQ(object.references, 1u);

  source.vt = VT_ARRAY | VT_I4;
  source.parray = SafeArrayCreateVector(VT_I4, 1, 3);
  // pvData is indexed from 0 whatever the lower bound is: with bounds 1 to 3, index 2 is element
  // 3.
  static_cast<LONG*>(source.parray->pvData)[2] = 99;
  ASSERT_EQ(VariantCopy(&copy, &source), S_OK);
  EXPECT_NE(copy.parray, source.parray);
  EXPECT_EQ(static_cast<LONG*>(copy.parray->pvData)[2], 99);
  LONG lower = 0;
  EXPECT_EQ(SafeArrayGetLBound(copy.parray, 1, &lower), S_OK);
  EXPECT_EQ(lower, 1);
  EXPECT_EQ(VariantCopy(&copy, &copy), S_OK);  // onto itself: nothing happens
  VariantClear(&copy);
  VariantClear(&source);
}

TEST(VariantLifetime, CopyOfReferenceCopiesThePointer) {
  LONG number = 5;
  VARIANT source, copy;
  VariantInit(&copy);
  source.vt = VT_I4 | VT_BYREF;
  source.plVal = &number;
  ASSERT_EQ(VariantCopy(&copy, &source), S_OK);
  EXPECT_EQ(copy.vt, VT_I4 | VT_BYREF);
  EXPECT_EQ(copy.plVal, &number);
}

TEST(VariantLifetime, CopyIndFollowsReferences) {
  LONG number = 41;
  BSTR text = SysAllocString(u"referenced");
  CountingUnknown object;
  IUnknown* pointer = &object;
  SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, 4);
  VARIANT inner;
  inner.vt = VT_BSTR;
  // inner borrows text and is never cleared; text is freed once, at the end.
  inner.bstrVal = text;

  VARIANT source, copy;
  VariantInit(&copy);

  source.vt = VT_I4 | VT_BYREF;
  source.plVal = &number;
  ASSERT_EQ(VariantCopyInd(&copy, &source), S_OK);
  EXPECT_EQ(copy.vt, VT_I4);
  EXPECT_EQ(copy.lVal, 41);

  source.vt = VT_BSTR | VT_BYREF;
  source.pbstrVal = &text;
  ASSERT_EQ(VariantCopyInd(&copy, &source), S_OK);
  EXPECT_EQ(copy.vt, VT_BSTR);
  EXPECT_NE(copy.bstrVal, text);
  EXPECT_EQ(std::u16string(copy.bstrVal), u"referenced");

  source.vt = VT_UNKNOWN | VT_BYREF;
  source.ppunkVal = &pointer;
  ASSERT_EQ(VariantCopyInd(&copy, &source), S_OK);
  EXPECT_EQ(copy.punkVal, &object);
  EXPECT_EQ(object.references, 2u);

  source.vt = VT_ARRAY | VT_UI1 | VT_BYREF;
  source.pparray = &array;
  ASSERT_EQ(VariantCopyInd(&copy, &source), S_OK);
  EXPECT_EQ(object.references, 1u);  // the previous copy was cleared
  EXPECT_EQ(copy.vt, VT_ARRAY | VT_UI1);
  EXPECT_NE(copy.parray, array);

  source.vt = VT_VARIANT | VT_BYREF;
  source.pvarVal = &inner;
  ASSERT_EQ(VariantCopyInd(&copy, &source), S_OK);
  EXPECT_EQ(copy.vt, VT_BSTR);
  EXPECT_EQ(std::u16string(copy.bstrVal), u"referenced");

  // In place: the reference becomes a copy of what it pointed at, which stays.
  ASSERT_EQ(VariantCopyInd(&source, &source), S_OK);
  EXPECT_EQ(source.vt, VT_BSTR);
  EXPECT_NE(source.bstrVal, text);
  VariantClear(&source);

  // A reference to a reference is refused.
  VARIANT outer;
  outer.vt = VT_VARIANT | VT_BYREF;
  outer.pvarVal = &inner;
  source.vt = VT_VARIANT | VT_BYREF;
  source.pvarVal = &outer;
  EXPECT_EQ(VariantCopyInd(&copy, &source), E_INVALIDARG);

  VariantClear(&copy);
  SafeArrayDestroy(array);
  SysFreeString(text);
}

}  // namespace
