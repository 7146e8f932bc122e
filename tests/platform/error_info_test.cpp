/*
 * Checks the per-thread error record: building one through ICreateErrorInfo, reading it through
 * IErrorInfo, and passing it through the slot that SetErrorInfo fills and GetErrorInfo empties.
 * The slot tests build a record with MakeRecord, store it, take it back and compare pointers or
 * descriptions. Reference counts matter throughout: the slot holds a reference of its own, and
 * taking the record hands that reference to the caller, who must release it. A record left in the
 * slot would be seen by the next test on the same thread.
 */
#include <ole2.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

const GUID kSomeInterface = {0x01234567, 0x89AB, 0xCDEF, {0, 1, 2, 3, 4, 5, 6, 7}};

// Returns a record that holds one reference, which the caller must release. QueryInterface took
// that reference, so releasing the creator interface leaves the object alive.
IErrorInfo* MakeRecord(const char16_t* description) {
  ICreateErrorInfo* creator = nullptr;
  EXPECT_EQ(CreateErrorInfo(&creator), S_OK);
  creator->SetDescription(const_cast<LPOLESTR>(description));
  IErrorInfo* record = nullptr;
  EXPECT_EQ(creator->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&record)), S_OK);
  creator->Release();
  return record;
}

std::u16string DescriptionOf(IErrorInfo* record) {
  BSTR text = nullptr;
  EXPECT_EQ(record->GetDescription(&text), S_OK);
  // A null BSTR is a valid answer for an unset description, and SysFreeString accepts it.
  std::u16string result(text ? text : u"<null>");
  SysFreeString(text);
  return result;
}

TEST(ErrorInfo, RecordKeepsWhatWasSetAndDefaultsToNulls) {
  ICreateErrorInfo* creator = nullptr;
  ASSERT_EQ(CreateErrorInfo(&creator), S_OK);
  IErrorInfo* record = nullptr;
  ASSERT_EQ(creator->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&record)), S_OK);

  // A non-null start value shows that an unset field is answered by writing null, not by leaving
  // the variable alone.
  BSTR text = reinterpret_cast<BSTR>(1);
  EXPECT_EQ(record->GetSource(&text), S_OK);
  EXPECT_EQ(text, nullptr);
  DWORD context = 99;
  EXPECT_EQ(record->GetHelpContext(&context), S_OK);
  EXPECT_EQ(context, 0u);

  creator->SetGUID(kSomeInterface);
  creator->SetSource(const_cast<LPOLESTR>(u"Quenbrook.Tag"));
  creator->SetHelpFile(const_cast<LPOLESTR>(u"help.chm"));
  creator->SetHelpContext(42);
  GUID guid{};
  EXPECT_EQ(record->GetGUID(&guid), S_OK);
  EXPECT_EQ(guid, kSomeInterface);
  ASSERT_EQ(record->GetSource(&text), S_OK);
  EXPECT_EQ(std::u16string(text), u"Quenbrook.Tag");
  SysFreeString(text);
  EXPECT_EQ(record->GetHelpContext(&context), S_OK);
  EXPECT_EQ(context, 42u);

  IUnknown* unknown = nullptr;
  ICreateErrorInfo* again = nullptr;
  void* none = &none;
  EXPECT_EQ(record->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
  EXPECT_EQ(record->QueryInterface(IID_ICreateErrorInfo, reinterpret_cast<void**>(&again)), S_OK);
  EXPECT_EQ(again, creator);
  EXPECT_EQ(record->QueryInterface(IID_IDispatch, &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
  unknown->Release();
  again->Release();
  creator->Release();
  // Both interfaces sit on one object, so the count reaches 0 only once creator, unknown and again
  // are released too.
  EXPECT_EQ(record->Release(), 0u);
}

TEST(ErrorInfo, GetHandsTheRecordOverAndEmptiesTheSlot) {
  IErrorInfo* record = MakeRecord(u"first");
  ASSERT_EQ(SetErrorInfo(0, record), S_OK);
  record->Release();  // the thread's slot keeps its own reference

  IErrorInfo* taken = nullptr;
  ASSERT_EQ(GetErrorInfo(0, &taken), S_OK);
  EXPECT_EQ(taken, record);
  EXPECT_EQ(DescriptionOf(taken), u"first");
  taken->Release();

  IErrorInfo* none = record;
  EXPECT_EQ(GetErrorInfo(0, &none), S_FALSE);
  EXPECT_EQ(none, nullptr);
}

TEST(ErrorInfo, SetReplacesAndClears) {
  IErrorInfo* first = MakeRecord(u"first");
  IErrorInfo* second = MakeRecord(u"second");
  SetErrorInfo(0, first);
  SetErrorInfo(0, second);
  // AddRef and Release leave the count as it was but reveal it: 1 is this test's own reference.
  first->AddRef();
  EXPECT_EQ(first->Release(), 1u);  // the slot let go of it
  IErrorInfo* taken = nullptr;
  ASSERT_EQ(GetErrorInfo(0, &taken), S_OK);
  EXPECT_EQ(taken, second);
  taken->Release();

  SetErrorInfo(0, first);
  EXPECT_EQ(SetErrorInfo(0, nullptr), S_OK);
  EXPECT_EQ(GetErrorInfo(0, &taken), S_FALSE);
  first->Release();
  second->Release();
}

TEST(ErrorInfo, ReservedMustBeZero) {
  IErrorInfo* record = MakeRecord(u"x");
  IErrorInfo* taken = nullptr;
  EXPECT_EQ(SetErrorInfo(1, record), E_INVALIDARG);
  EXPECT_EQ(GetErrorInfo(1, &taken), E_INVALIDARG);
  EXPECT_EQ(GetErrorInfo(0, nullptr), E_INVALIDARG);
  EXPECT_EQ(CreateErrorInfo(nullptr), E_INVALIDARG);
  record->Release();
}

TEST(ErrorInfo, RecordsBelongToTheirThread) {
  IErrorInfo* mine = MakeRecord(u"main thread");
  SetErrorInfo(0, mine);
  mine->Release();

  HRESULT seenOnOther = E_FAIL;
  std::thread other([&] {
    IErrorInfo* taken = nullptr;
    seenOnOther = GetErrorInfo(0, &taken);
    // The slot holds the only reference; thread exit releases it (the leak checker would tell).
    IErrorInfo* record = MakeRecord(u"other thread");
    SetErrorInfo(0, record);
    record->Release();
  });
  // seenOnOther may be read only after the join.
  other.join();
  EXPECT_EQ(seenOnOther, S_FALSE);

  IErrorInfo* taken = nullptr;
  ASSERT_EQ(GetErrorInfo(0, &taken), S_OK);
  EXPECT_EQ(DescriptionOf(taken), u"main thread");
  taken->Release();
}

}  // namespace
