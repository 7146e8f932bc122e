/*
 * Exercises the SAFEARRAY functions over an array's life: creation with bounds, locking, copying
 * and destruction. Bounds are checked both through the accessor functions and in the descriptor,
 * whose order is reversed. Locks have to be balanced before an array can be destroyed, and an
 * array owns its elements, so destroying or copying one also changes the reference counts of the
 * objects in it.
 */
#include <ole2.h>
#include <gtest/gtest.h>

#include "variant/test_objects.h"

namespace {

using variant_test::CountingUnknown;

TEST(SafeArray, VectorWithLowerBoundOne) {
  SAFEARRAY* psa = SafeArrayCreateVector(VT_I2, 1, 5);
  ASSERT_NE(psa, nullptr);
  LONG lower = 0, upper = 0;
  EXPECT_EQ(SafeArrayGetDim(psa), 1u);
  EXPECT_EQ(SafeArrayGetElemsize(psa), 2u);
  EXPECT_EQ(SafeArrayGetLBound(psa, 1, &lower), S_OK);
  EXPECT_EQ(SafeArrayGetUBound(psa, 1, &upper), S_OK);
  EXPECT_EQ(lower, 1);
  EXPECT_EQ(upper, 5);
  // Dimensions are numbered from 1, so for a vector both 0 and 2 are out of range.
  EXPECT_EQ(SafeArrayGetLBound(psa, 0, &lower), DISP_E_BADINDEX);
  EXPECT_EQ(SafeArrayGetUBound(psa, 2, &upper), DISP_E_BADINDEX);
  VARTYPE vt = VT_EMPTY;
  EXPECT_EQ(SafeArrayGetVartype(psa, &vt), S_OK);
  EXPECT_EQ(vt, VT_I2);
  EXPECT_TRUE(psa->fFeatures & FADF_HAVEVARTYPE);
  EXPECT_EQ(SafeArrayDestroy(psa), S_OK);
}

TEST(SafeArray, EmptyArrayCanBeAccessed) {
  SAFEARRAY* psa = SafeArrayCreateVector(VT_VARIANT, 0, 0);
  ASSERT_NE(psa, nullptr);
  LONG upper = 0;
  EXPECT_EQ(SafeArrayGetUBound(psa, 1, &upper), S_OK);
  // The upper bound is lower + count - 1, which gives 0 + 0 - 1 = -1 for no elements.
  EXPECT_EQ(upper, -1);
  void* data = nullptr;
  EXPECT_EQ(SafeArrayAccessData(psa, &data), S_OK);
  EXPECT_EQ(SafeArrayUnaccessData(psa), S_OK);
  SAFEARRAY* copy = nullptr;
  EXPECT_EQ(SafeArrayCopy(psa, &copy), S_OK);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(SafeArrayDestroy(copy), S_OK);
  EXPECT_EQ(SafeArrayDestroy(psa), S_OK);
}

TEST(SafeArray, TwoDimensionsKeepTheirBounds) {
  // Each pair is the element count and then the lower bound: {3, 1} covers 1 to 3 and {4, -2}
  // covers -2 to 1.
  SAFEARRAYBOUND bounds[2] = {{3, 1}, {4, -2}};
  SAFEARRAY* psa = SafeArrayCreate(VT_R8, 2, bounds);
  ASSERT_NE(psa, nullptr);
  EXPECT_EQ(SafeArrayGetDim(psa), 2u);
  struct Expected {
    UINT dim;
    LONG lower, upper;
  };
  for (const Expected& e : {Expected{1, 1, 3}, Expected{2, -2, 1}}) {
    LONG lower = 0, upper = 0;
    EXPECT_EQ(SafeArrayGetLBound(psa, e.dim, &lower), S_OK);
    EXPECT_EQ(SafeArrayGetUBound(psa, e.dim, &upper), S_OK);
    EXPECT_EQ(lower, e.lower) << e.dim;
    EXPECT_EQ(upper, e.upper) << e.dim;
  }
  // The descriptor keeps the bounds in reverse order.
  EXPECT_EQ(psa->rgsabound[0].cElements, 4u);
  // The last entry describes dimension 1. Code that reads rgsabound directly has to turn the index
  // round.
  EXPECT_EQ(psa->rgsabound[1].lLbound, 1);
  EXPECT_EQ(SafeArrayGetDim(nullptr), 0u);
  EXPECT_EQ(SafeArrayDestroy(psa), S_OK);
}

TEST(SafeArray, LockedArrayIsNotDestroyed) {
  SAFEARRAY* psa = SafeArrayCreateVector(VT_UI1, 0, 8);
  void* data = nullptr;
  ASSERT_EQ(SafeArrayAccessData(psa, &data), S_OK);
  EXPECT_EQ(data, psa->pvData);
  ASSERT_EQ(SafeArrayLock(psa), S_OK);
  // SafeArrayAccessData counts as a lock too, so with the explicit one there are two.
  EXPECT_EQ(psa->cLocks, 2u);
  EXPECT_EQ(SafeArrayDestroy(psa), DISP_E_ARRAYISLOCKED);
  EXPECT_EQ(SafeArrayUnlock(psa), S_OK);
  // One unlock is not enough, as the lock from SafeArrayAccessData is still held.
  EXPECT_EQ(SafeArrayDestroy(psa), DISP_E_ARRAYISLOCKED);
  EXPECT_EQ(SafeArrayUnaccessData(psa), S_OK);
  // The count is already zero, and a further unlock is refused so that it cannot wrap round.
  EXPECT_EQ(SafeArrayUnlock(psa), E_UNEXPECTED);
  EXPECT_EQ(SafeArrayDestroy(psa), S_OK);

  // A variant holding a locked array cannot be cleared either, and keeps it.
  VARIANT v;
  v.vt = VT_ARRAY | VT_UI1;
  v.parray = SafeArrayCreateVector(VT_UI1, 0, 1);
  SafeArrayLock(v.parray);
  EXPECT_EQ(VariantClear(&v), DISP_E_ARRAYISLOCKED);
  EXPECT_EQ(v.vt, VT_ARRAY | VT_UI1);
  SafeArrayUnlock(v.parray);
  EXPECT_EQ(VariantClear(&v), S_OK);
}

TEST(SafeArray, ElementsAreReleasedByTypeAndCopiedDeeply) {
  CountingUnknown object;
  SAFEARRAY* objects = SafeArrayCreateVector(VT_UNKNOWN, 0, 3);
  SAFEARRAY* variants = SafeArrayCreateVector(VT_VARIANT, 0, 2);
  SAFEARRAY* strings = SafeArrayCreateVector(VT_BSTR, 0, 2);
  ASSERT_TRUE(objects && variants && strings);
  // Storing a pointer directly in pvData adds no reference, so the test adds the one that the
  // array will release. The other two slots stay null, which copying and destroying have to
  // accept.
  object.AddRef();
  static_cast<IUnknown**>(objects->pvData)[1] = &object;
  auto* items = static_cast<VARIANT*>(variants->pvData);
  EXPECT_EQ(items[0].vt, VT_EMPTY);
  object.AddRef();
  items[0].vt = VT_UNKNOWN;
  items[0].punkVal = &object;
  items[1].vt = VT_BSTR;
  items[1].bstrVal = SysAllocString(u"in a variant");
  static_cast<BSTR*>(strings->pvData)[0] = SysAllocString(u"in an array");

  SAFEARRAY *objectsCopy = nullptr, *variantsCopy = nullptr, *stringsCopy = nullptr;
  ASSERT_EQ(SafeArrayCopy(objects, &objectsCopy), S_OK);
  ASSERT_EQ(SafeArrayCopy(variants, &variantsCopy), S_OK);
  ASSERT_EQ(SafeArrayCopy(strings, &stringsCopy), S_OK);
  // One reference is the object's own, two belong to the arrays filled above and two to their
  // copies.
  EXPECT_EQ(object.references, 5u);
  BSTR copiedText = static_cast<BSTR*>(stringsCopy->pvData)[0];
  EXPECT_NE(copiedText, static_cast<BSTR*>(strings->pvData)[0]);
  EXPECT_EQ(std::u16string(copiedText), u"in an array");
  EXPECT_EQ(std::u16string(static_cast<VARIANT*>(variantsCopy->pvData)[1].bstrVal), u"in a variant");
  VARTYPE vt = VT_EMPTY;
  EXPECT_EQ(SafeArrayGetVartype(variantsCopy, &vt), S_OK);
  EXPECT_EQ(vt, VT_VARIANT);

  // Originals and copies are destroyed independently. Together they give up four references, which
  // leaves only the object's own.
  for (SAFEARRAY* psa : {objects, variants, strings, objectsCopy, variantsCopy, stringsCopy})
    EXPECT_EQ(SafeArrayDestroy(psa), S_OK);
  EXPECT_EQ(object.references, 1u);
}

TEST(SafeArray, RefusesWhatItCannotHold) {
  EXPECT_EQ(SafeArrayCreateVector(VT_EMPTY, 0, 1), nullptr);
  EXPECT_EQ(SafeArrayCreateVector(VT_VOID, 0, 1), nullptr);
  EXPECT_EQ(SafeArrayCreateVector(VT_VARIANT, 0, 0xFFFFFFFFu), nullptr);  // size overflows
  // 65536 * 65536 is 2^32 elements, so a 32-bit product would wrap to zero and look like an empty
  // array.
  SAFEARRAYBOUND huge[2] = {{0x10000, 0}, {0x10000, 0}};
  EXPECT_EQ(SafeArrayCreate(VT_I4, 2, huge), nullptr);
  EXPECT_EQ(SafeArrayCreate(VT_I4, 0, huge), nullptr);
  // The last index would be 0x7FFFFFFF + 2 - 1 = 0x80000000, one more than a LONG can hold.
  EXPECT_EQ(SafeArrayCreateVector(VT_I4, 0x7FFFFFFF, 2), nullptr);  // upper bound beyond LONG
  EXPECT_EQ(SafeArrayDestroy(nullptr), S_OK);
  // Starts as a non-null dummy, which is never dereferenced, to prove that copying a null array
  // sets the output to null.
  SAFEARRAY* copy = reinterpret_cast<SAFEARRAY*>(1);
  EXPECT_EQ(SafeArrayCopy(nullptr, &copy), S_OK);
  EXPECT_EQ(copy, nullptr);
}

}  // namespace
