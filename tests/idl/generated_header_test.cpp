// The generated header compiles and declares what the objects implement.
#include <gtest/gtest.h>

#include <type_traits>

#include "Quenbrook_h.h"

namespace {

// Holds the generated header to the shapes its callers and implementers rely on. Nearly all of it
// runs at compile time: a wrong base class, member signature or enumeration value stops the build,
// so the single run-time test is reached only when the declarations already agree. That test
// covers the GUID constants, reading their stored values.
static_assert(std::is_base_of_v<IDispatch, IVellumTag>);
static_assert(std::is_base_of_v<IDispatch, IVellumFrame>);
static_assert(std::is_abstract_v<IVellumField>);
// Comparing member pointer types pins the return type and each parameter exactly, so even a
// parameter type that would convert implicitly fails here.
static_assert(std::is_same_v<decltype(&IVellumTag::get_Title), HRESULT (IVellumTag::*)(BSTR*)>);
static_assert(std::is_same_v<decltype(&IVellumField::put_Binary), HRESULT (IVellumField::*)(VARIANT)>);
static_assert(std::is_same_v<decltype(&IVellumTag::FindFrame),
                             HRESULT (IVellumTag::*)(eID3FrameTypes, VARIANT_BOOL, IVellumFrame**)>);
static_assert(std::is_same_v<decltype(&IVellumTag::get__NewEnum), HRESULT (IVellumTag::*)(IUnknown**)>);
static_assert(
    std::is_same_v<decltype(&IVellumFrame::get_Field), HRESULT (IVellumFrame::*)(eID3FieldTypes, IVellumField**)>);
// The second interfaces extend the documented ones: their v-tables begin with them.
static_assert(std::is_base_of_v<IVellumTag, IVellumTag2>);
static_assert(std::is_base_of_v<IVellumFrame, IVellumFrame2>);
static_assert(std::is_same_v<decltype(&IVellumTag2::put_TagVersion), HRESULT (IVellumTag2::*)(LONG)>);
static_assert(std::is_same_v<decltype(&IVellumFrame2::get_TextID), HRESULT (IVellumFrame2::*)(BSTR*)>);
static_assert(ID3_TITLE == 47 && ID3_FIELD_TEXT == 2 && ID3_LASTFRAMEID == 95);

// Each constant is sampled by one field, not compared whole.
TEST(GeneratedHeader, GuidConstantsHoldTheDescribedValues) {
  EXPECT_EQ(IID_IVellumTag.Data1, 0x65EA8F07u);
  EXPECT_EQ(IID_IVellumTag.Data4[7], 0x3E);
  EXPECT_EQ(CLSID_VellumTag.Data2, 0x71C1);
  EXPECT_EQ(LIBID_QuenbrookLib.Data3, 0x4852);
  EXPECT_EQ(GUID_eID3FrameTypes.Data1, 0xEADEBE51u);
  EXPECT_FALSE(IsEqualGUID(IID_IVellumField, IID_IVellumFrame));
}

}  // namespace
