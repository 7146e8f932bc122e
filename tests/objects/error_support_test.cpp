/*
 * Tests the COM behaviour of the tag and frame objects: error information support, interface
 * queries and identity, and their hold on the module. Each test makes its own tag and compares
 * pointers, result codes or the module's lock count.
 */
#include <gtest/gtest.h>

#include "frame/vellum_frame.h"
#include "objects/object_support.h"
#include "tag/vellum_tag.h"

TEST(ErrorSupport, EachClassSupportsErrorInfoOnItsOwnInterfaceOnly) {
  CComPtr<IVellumTag> tag = NewTag();
  CComPtr<IVellumFrame> frame;
  tag->FindFrame(ID3_TITLE, VARIANT_TRUE, &frame);
  struct Case {
    IUnknown* object;
    const IID* own;
  } cases[] = {{tag, &IID_IVellumTag}, {frame, &IID_IVellumFrame}};
  for (const Case& c : cases) {
    CComPtr<ISupportErrorInfo> support;
    ASSERT_EQ(c.object->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&support)), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(*c.own), S_OK);
    // These are real interfaces of the objects or of COM, but error information is promised for
    // the class's own interface alone, so the answer is S_FALSE.
    for (const IID* other : {&IID_IDispatch, &IID_IUnknown, &IID_ISupportErrorInfo})
      EXPECT_EQ(support->InterfaceSupportsErrorInfo(*other), S_FALSE);
  }
}

TEST(ErrorSupport, QueryInterfaceAnswersTheDocumentedInterfaces) {
  CComPtr<IVellumTag> tag = NewTag();
  CComPtr<IDispatch> dispatch;
  ASSERT_EQ(tag->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)), S_OK);
  EXPECT_EQ(static_cast<IUnknown*>(dispatch.p), static_cast<IUnknown*>(tag.p));  // the dual interface itself
  CComPtr<IUnknown> unknown1, unknown2;
  tag->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown1));
  dispatch->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown2));
  EXPECT_EQ(unknown1.p, unknown2.p);
  // Starts as a non-null value, so the null seen after the refusal must have been written by the
  // call.
  void* other = reinterpret_cast<void*>(1);
  EXPECT_EQ(tag->QueryInterface(IID_IVellumFrame, &other), E_NOINTERFACE);
  EXPECT_EQ(other, nullptr);
}

TEST(ErrorSupport, ObjectsHoldTheModuleWhileTheyLive) {
  // Compared relative to this count, so locks held elsewhere don't affect the result.
  LONG before = ModuleLockCount();
  CComPtr<IVellumTag> tag = NewTag();
  EXPECT_EQ(ModuleLockCount(), before + 1);
  tag.Release();
  EXPECT_EQ(ModuleLockCount(), before);
}
