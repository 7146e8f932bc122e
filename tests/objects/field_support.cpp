/*
 * Wraps the calls on tags, frames and fields so that a test gets plain values back. The readers
 * check the status and the shape of the result as they go, using non-fatal expectations, so they
 * still return something after a mismatch. Output variables start with values a working getter
 * must overwrite, which exposes a call that leaves its output untouched.
 */
#include "objects/field_support.h"

#include <gtest/gtest.h>

#include <cstring>

#include "objects/object_support.h"

// The status is not checked here. If the call yields no frame the returned pointer is null, so a
// caller that cares must test it.
CComPtr<IVellumFrame> AddFrame(IVellumTag* tag, eID3FrameTypes id) {
  CComPtr<IVellumFrame> frame;
  tag->FindFrame(id, VARIANT_TRUE, &frame);
  return frame;
}

CComPtr<IVellumFrame> ItemAt(IVellumTag* tag, LONG index) {
  CComPtr<IVellumFrame> frame;
  tag->get_Item(index, &frame);
  return frame;
}

CComPtr<IVellumField> FieldOf(IVellumFrame* frame, LONG fieldId) {
  CComPtr<IVellumField> field;
  frame->get_Field(static_cast<eID3FieldTypes>(fieldId), &field);
  return field;
}

std::u16string TextOf(IVellumField* field, LONG item) {
  CComBSTR text;
  EXPECT_EQ(field->get_Text(item, &text), S_OK);
  EXPECT_NE(text.m_str, nullptr);
  // The length comes from the BSTR and not from a terminator, so embedded nulls survive. The null
  // case is handled because the expectation above does not stop the test.
  return text ? std::u16string(text, SysStringLen(text)) : std::u16string();
}

LONG LongOf(IVellumField* field) {
  LONG value = 12345;
  EXPECT_EQ(field->get_Long(&value), S_OK);
  return value;
}

LONG ItemsOf(IVellumField* field) {
  LONG count = -1;
  EXPECT_EQ(field->get_NumTextItems(&count), S_OK);
  return count;
}

std::vector<uint8_t> BytesOf(IVellumField* field, HRESULT* status) {
  VARIANT value;
  // A type that is neither of the two accepted results, so a getter that never sets the VARIANT is
  // noticed on success and on failure alike.
  value.vt = VT_I4;
  HRESULT hr = field->get_Binary(&value);
  // A failed status is handed over but not reported as a test failure. Without the argument, a
  // caller sees only an empty vector.
  if (status != nullptr) *status = hr;
  std::vector<uint8_t> bytes;
  if (hr != S_OK) {
    EXPECT_EQ(value.vt, VT_NULL);
    return bytes;
  }
  EXPECT_EQ(value.vt, VT_ARRAY | VT_UI1);
  EXPECT_EQ(SafeArrayGetDim(value.parray), 1u);
  LONG lower = -1;
  SafeArrayGetLBound(value.parray, 1, &lower);
  EXPECT_EQ(lower, 0);
  void* data = nullptr;
  SafeArrayAccessData(value.parray, &data);
  const uint8_t* begin = static_cast<const uint8_t*>(data);
  bytes.assign(begin, begin + value.parray->rgsabound[0].cElements);
  // The array must be unlocked before VariantClear, which cannot destroy one that is still locked.
  SafeArrayUnaccessData(value.parray);
  VariantClear(&value);
  return bytes;
}

// The caller owns the array inside the result and has to release it with VariantClear.
VARIANT ByteArrayVariant(const std::vector<uint8_t>& bytes, LONG lowerBound) {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_ARRAY | VT_UI1;
  value.parray = SafeArrayCreateVector(VT_UI1, lowerBound, static_cast<ULONG>(bytes.size()));
  void* data = nullptr;
  SafeArrayAccessData(value.parray, &data);
  // The data pointer of an empty vector may be null, which memcpy does not allow even for zero
  // bytes.
  if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
  SafeArrayUnaccessData(value.parray);
  return value;
}

void ExpectFieldRecord() {
  ErrorRecord record = TakeErrorRecord();
  EXPECT_TRUE(record.present);
  EXPECT_EQ(record.description, u"Unknown Error");
  EXPECT_TRUE(IsEqualGUID(record.iid, IID_IVellumField));
  EXPECT_EQ(record.source, u"");  // no ProgID is registered
}

void ExpectStaleField(IVellumField* field) {
  CComBSTR name(OLESTR("x"));
  struct Member {
    const char* name;
    HRESULT (*call)(IVellumField*, BSTR);
  } members[] = {
      {"Text get",
       [](IVellumField* f, BSTR) {
         BSTR text = SysAllocString(OLESTR("old"));
         // The getter is to overwrite the pointer with null without freeing the old string, so a
         // second copy of the pointer is kept to free it here.
         BSTR before = text;
         HRESULT hr = f->get_Text(1, &text);
         EXPECT_EQ(text, nullptr);
         SysFreeString(before);
         return hr;
       }},
      {"Text put", [](IVellumField* f, BSTR n) { return f->put_Text(1, n); }},
      {"Long get",
       [](IVellumField* f, BSTR) {
         LONG value = 7;
         HRESULT hr = f->get_Long(&value);
         EXPECT_EQ(value, 0);
         return hr;
       }},
      {"Long put", [](IVellumField* f, BSTR) { return f->put_Long(3); }},
      {"Clear", [](IVellumField* f, BSTR) { return f->Clear(); }},
      {"CopyDataToFile", [](IVellumField* f, BSTR n) { return f->CopyDataToFile(n); }},
      {"CopyDataFromFile", [](IVellumField* f, BSTR n) { return f->CopyDataFromFile(n); }},
      {"NumTextItems",
       [](IVellumField* f, BSTR) {
         LONG count = 7;
         HRESULT hr = f->get_NumTextItems(&count);
         EXPECT_EQ(count, 0);
         return hr;
       }},
      {"Binary get",
       [](IVellumField* f, BSTR) {
         VARIANT value;
         value.vt = VT_I4;
         HRESULT hr = f->get_Binary(&value);
         EXPECT_EQ(value.vt, VT_NULL);
         return hr;
       }},
      {"Binary put",
       [](IVellumField* f, BSTR) {
         VARIANT value = ByteArrayVariant({1, 2});
         HRESULT hr = f->put_Binary(value);
         VariantClear(&value);
         return hr;
       }},
  };
  for (const Member& member : members) {
    SCOPED_TRACE(member.name);
    EXPECT_EQ(member.call(field, name), E_UNEXPECTED);
    // Checked inside the loop, so that the record is tied to the member just called.
    ExpectFieldRecord();
  }
}
