/*
 * Pins down the memory layout and edge cases of the BSTR functions. A string carries its byte
 * length in front of the characters, so the tests read that prefix directly and compare it with
 * the reported lengths. Strings that were allocated are freed by the test that made them; a
 * refused allocation returns null and leaves nothing to free.
 */
#include <ole2.h>
#include <gtest/gtest.h>

#include <cstring>

namespace {

// Reads the four bytes just before the first character, so `b` must not be null.
uint32_t PrefixOf(BSTR b) {
  uint32_t prefix;
  std::memcpy(&prefix, reinterpret_cast<const char*>(b) - sizeof prefix, sizeof prefix);
  return prefix;
}

TEST(Bstr, LayoutIsByteLengthThenCharactersThenNul) {
  BSTR b = SysAllocString(u"Tag");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(PrefixOf(b), 6u);
  EXPECT_EQ(SysStringLen(b), 3u);
  EXPECT_EQ(SysStringByteLen(b), 6u);
  EXPECT_EQ(std::u16string(b, 3), u"Tag");
  EXPECT_EQ(b[3], 0);
  SysFreeString(b);
}

TEST(Bstr, NullCountsAsEmpty) {
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  EXPECT_EQ(SysStringByteLen(nullptr), 0u);
  SysFreeString(nullptr);
}

TEST(Bstr, LengthFormsKeepEmbeddedNulsAndZeroFillWithoutSource) {
  BSTR withNul = SysAllocStringLen(u"a\0b", 3);
  ASSERT_NE(withNul, nullptr);
  EXPECT_EQ(SysStringLen(withNul), 3u);
  EXPECT_EQ(withNul[2], u'b');
  EXPECT_EQ(withNul[3], 0);

  BSTR zeroed = SysAllocStringLen(nullptr, 4);
  ASSERT_NE(zeroed, nullptr);
  EXPECT_EQ(SysStringLen(zeroed), 4u);
  for (int i = 0; i <= 4; ++i) EXPECT_EQ(zeroed[i], 0);

  BSTR odd = SysAllocStringByteLen("abc", 3);
  ASSERT_NE(odd, nullptr);
  EXPECT_EQ(SysStringByteLen(odd), 3u);
  EXPECT_EQ(SysStringLen(odd), 1u);
  // Three bytes make 3 / 2 = 1 whole character; two zero bytes still follow the odd one.
  EXPECT_EQ(std::memcmp(odd, "abc\0\0", 5), 0);

  SysFreeString(withNul);
  SysFreeString(zeroed);
  SysFreeString(odd);
}

TEST(Bstr, OverflowingLengthsFail) {
  // Doubled to bytes, 0x80000000 is 2^32, which a 32-bit length would wrap to 0.
  EXPECT_EQ(SysAllocStringLen(nullptr, 0x80000000u), nullptr);
  EXPECT_EQ(SysAllocStringLen(nullptr, 0xFFFFFFFFu), nullptr);
  EXPECT_EQ(SysAllocStringByteLen(nullptr, 0xFFFFFFFFu), nullptr);
}

TEST(Bstr, ReAllocReplacesEvenFromItsOwnText) {
  BSTR b = SysAllocString(u"first");
  // The source lies inside the string being replaced, so it must be copied before the old block is
  // released.
  ASSERT_TRUE(SysReAllocString(&b, b + 2));
  EXPECT_EQ(std::u16string(b, SysStringLen(b)), u"rst");
  ASSERT_TRUE(SysReAllocString(&b, nullptr));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(SysStringLen(b), 0u);
  EXPECT_FALSE(SysReAllocString(nullptr, u"x"));
  SysFreeString(b);
}

}  // namespace
