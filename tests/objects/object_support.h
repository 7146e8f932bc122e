// Helpers for tests of the automation objects: making and linking tag objects, and reading
// the calling thread's error record.
#pragma once
#include <atlcom.h>
#include <gtest/gtest.h>

#include <string>

#include "Quenbrook_h.h"

CComPtr<IVellumTag> NewTag();
HRESULT LinkTag(IVellumTag* tag, const std::string& path);
CComPtr<IVellumTag> LinkedTag(const std::string& path);

LONG FrameCount(IVellumTag* tag);

// A property of the tag read through its getter, which must answer S_OK; the value starts
// as a sentinel so a getter that sets nothing shows.
template <class Value>
Value PropertyValue(IVellumTag* tag, HRESULT (STDMETHODCALLTYPE IVellumTag::*get)(Value*)) {
  Value value = static_cast<Value>(-7);
  EXPECT_EQ((tag->*get)(&value), S_OK);
  return value;
}
eID3FrameTypes FrameId(IVellumFrame* frame);
std::u16string FrameName(IVellumFrame* frame);

// The record a failed call left on this thread, taken from it.
struct ErrorRecord {
  bool present = false;
  GUID iid{};
  std::u16string source, description;
};
ErrorRecord TakeErrorRecord();
// Installs a record that a later call must leave alone.
void InstallSentinelRecord();

// The server's module lock count.
LONG ModuleLockCount();
