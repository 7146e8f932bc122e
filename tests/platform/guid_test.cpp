/*
 * Checks that GUIDs compare by value down to the last byte, and that the HRESULT macros classify
 * and wrap codes.
 */
#include <windows.h>
#include <gtest/gtest.h>

TEST(Guid, ComparesByValue) {
  GUID a = {0x12345678, 0x9abc, 0xdef0, {1, 2, 3, 4, 5, 6, 7, 8}};
  GUID b = a;
  EXPECT_TRUE(IsEqualGUID(a, b));
  b.Data4[7] = 9;
  EXPECT_FALSE(a == b);
  EXPECT_TRUE(SUCCEEDED(S_FALSE));
  EXPECT_TRUE(FAILED(E_UNEXPECTED));
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER), (HRESULT)0x8007007A);
}
