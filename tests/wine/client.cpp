// A C++ host of the server under a real COM runtime, built with wineg++ against the
// runtime's headers and the generated interface header: creates the classes by ProgID,
// checks the class objects, aggregation, error records with their source, Binary as a
// byte array and late binding through the runtime's ITypeInfo::Invoke on a copy of the sample
// (PROBE, which they change), then makes the scripts' edit on FILE and saves. It exits while it still
// holds a class object and a tag, as hosts do. It also reads the module's version and
// string resources as the runtime's resource compiler wrote them. The last line is the summary the test
// requires: "client: N checks, F failures".
//   client.exe FILE PROBE
#include <windows.h>
#include <ole2.h>
#include <winver.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "Quenbrook_h.h"

namespace {

// Both check helpers count here, and main turns the totals into the summary line and the exit
// status. A check that an early return skips is not counted, so N depends on how far the run got.
int g_checks = 0, g_failures = 0;

void Check(const char* what, bool ok) {
  ++g_checks;
  if (ok) return;
  ++g_failures;
  std::printf("failed: %s\n", what);
}

// The comparison is exact, not a SUCCEEDED test: S_FALSE where S_OK is expected counts as a
// failure, and an expected error code has to match to the bit.
void CheckHr(const char* what, HRESULT hr, HRESULT expected = S_OK) {
  ++g_checks;
  if (hr == expected) return;
  ++g_failures;
  std::printf("failed: %s: 0x%08X, expected 0x%08X\n", what, static_cast<unsigned>(hr),
              static_cast<unsigned>(expected));
}

// A null BSTR equals nothing here, not even an empty expected text. The stored length is compared,
// so an embedded or trailing null character in the BSTR makes the texts differ.
bool Same(BSTR text, const char16_t* expected) {
  return text != nullptr && std::u16string(text, SysStringLen(text)) == expected;
}

template <class I>
I* Create(const char16_t* progId, REFIID iid) {
  CLSID clsid;
  if (FAILED(CLSIDFromProgID(progId, &clsid))) return nullptr;
  void* object = nullptr;
  return SUCCEEDED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, &object)) ? static_cast<I*>(object)
                                                                                         : nullptr;
}

// An outer object that aggregates a tag: counts its own references.
struct Outer : IUnknown {
  // Release never deletes, because the object lives on CheckAggregation's stack; the count is only
  // there to be observed.
  LONG refs = 1;
  // The aggregated object's own IUnknown, null until CheckAggregation has created it. The
  // reference stays with CheckAggregation, which releases it.
  IUnknown* inner = nullptr;
  STDMETHODIMP QueryInterface(REFIID iid, void** ppv) override {
    // IUnknown is answered here and never passed inward: COM identity requires the aggregate to
    // show one IUnknown, the outer object's.
    if (IsEqualIID(iid, IID_IUnknown)) {
      *ppv = static_cast<IUnknown*>(this);
      AddRef();
      return S_OK;
    }
    // The inner object's own IUnknown hands out the interface, and the reference taken for it is
    // counted on this outer object, as CheckAggregation verifies.
    return inner ? inner->QueryInterface(iid, ppv) : E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  STDMETHODIMP_(ULONG) Release() override { return --refs; }
};

// Sets held only when a class object was obtained; otherwise the caller's null stays, and
// CheckAggregation returns at once on it.
void CheckClassObjects(IClassFactory*& held) {
  CLSID clsid;
  CheckHr("CLSIDFromProgID", CLSIDFromProgID(u"Quenbrook.VellumTag", &clsid));
  Check("the ProgID names the tag's class", IsEqualCLSID(clsid, CLSID_VellumTag));
  IClassFactory* first = nullptr;
  IClassFactory* second = nullptr;
  CheckHr("CoGetClassObject",
          CoGetClassObject(clsid, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&first)));
  CheckHr("CoGetClassObject again",
          CoGetClassObject(clsid, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&second)));
  // Each successful call gave its own reference even if the pointers are equal, so second is
  // released separately while first goes on to held.
  Check("one class object per class", first != nullptr && first == second);
  if (second) second->Release();
  if (first == nullptr) return;
  // The lock is taken and given back in pairs, so only the held class object, not a leftover lock,
  // remains from this function.
  CheckHr("LockServer", first->LockServer(TRUE));
  CheckHr("LockServer release", first->LockServer(FALSE));
  IVellumTag* tag = nullptr;
  CheckHr("CreateInstance", first->CreateInstance(nullptr, IID_IVellumTag, reinterpret_cast<void**>(&tag)));
  if (tag) tag->Release();
  for (const char16_t* progId : {u"Quenbrook.VellumTag", u"Quenbrook.VellumFrame", u"Quenbrook.VellumField"}) {
    IDispatch* object = Create<IDispatch>(progId, IID_IDispatch);
    Check("CoCreateInstance by ProgID", object != nullptr);
    if (object) object->Release();
  }
  held = first;  // kept until the process ends
}

// The registered module file, opened as data: its string table and version resource.
void CheckResources() {
  WCHAR path[MAX_PATH] = {};
  // RegGetValueW takes and returns this size in bytes, not characters, hence sizeof path rather
  // than MAX_PATH.
  DWORD size = sizeof path;
  // RegGetValueW returns a Win32 error code; HRESULT_FROM_WIN32 maps ERROR_SUCCESS to S_OK, so
  // CheckHr can judge it.
  CheckHr("the registered module",
          HRESULT_FROM_WIN32(RegGetValueW(HKEY_CLASSES_ROOT,
                                          u"CLSID\\{7226136B-71C1-4F47-88C1-6D9AF9BEEFF0}\\InprocServer32", nullptr,
                                          RRF_RT_REG_SZ, nullptr, path, &size)));
  // Mapped as data, the module's entry point does not run, and the handle serves resource lookups
  // only.
  HMODULE module = LoadLibraryExW(path, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  Check("the module opens as data", module != nullptr);
  if (module) {
    WCHAR text[64] = {};
    // LoadStringW returns the characters copied without the terminator: 9 for "Quenbrook", and 0
    // if the string is absent.
    const int length = LoadStringW(module, 100, text, 64);
    Check("string 100", length == 9 && std::u16string(text) == u"Quenbrook");
    FreeLibrary(module);
  }
  DWORD handle = 0;
  const DWORD bytes = GetFileVersionInfoSizeW(path, &handle);
  Check("a version resource", bytes > 0);
  if (bytes == 0) return;
  // The block is a plain byte buffer. VerQueryValueW returns pointers into it, so it has to
  // outlive value and fixed.
  std::string block(bytes, '\0');
  void* value = nullptr;
  UINT length = 0;
  // The chain stops at the first failure, so value is read only after the query has set it. The
  // key 040904E4 is the language 0x0409 followed by the code page 0x04E4, which is 1252.
  Check("the version", GetFileVersionInfoW(path, 0, bytes, block.data()) &&
                           VerQueryValueW(block.data(), u"\\StringFileInfo\\040904E4\\FileVersion", &value, &length) &&
                           std::u16string(static_cast<const char16_t*>(value)) == u"1.2.4.1129");
  VS_FIXEDFILEINFO* fixed = nullptr;
  // Each half packs two 16-bit numbers: 0x00010002 is 1.2, and 0x00040469 is 4 and 0x0469 = 1129.
  // Together they are the 1.2.4.1129 of the string version above, so both have to change together.
  Check("the fixed file version", VerQueryValueW(block.data(), u"\\", reinterpret_cast<void**>(&fixed), &length) &&
                                      fixed->dwFileVersionMS == 0x00010002 && fixed->dwFileVersionLS == 0x00040469);
}

void CheckAggregation(IClassFactory* factory) {
  if (factory == nullptr) return;
  Outer outer;
  IUnknown* inner = nullptr;
  // With an outer object, COM lets the creator ask only for IUnknown, since any other interface
  // would already delegate its references outward.
  CheckHr("aggregation asks for IUnknown only",
          factory->CreateInstance(&outer, IID_IVellumTag, reinterpret_cast<void**>(&inner)), CLASS_E_NOAGGREGATION);
  // This pointer is the inner object's own IUnknown, the one interface that does not delegate to
  // outer. It controls the inner object's lifetime.
  CheckHr("aggregated", factory->CreateInstance(&outer, IID_IUnknown, reinterpret_cast<void**>(&inner)));
  if (inner == nullptr) return;
  outer.inner = inner;
  IVellumTag* tag = nullptr;
  // Read after creation, so references taken while the object was being built do not disturb the
  // comparison. If it is 1 here, it must be 2 once the tag interface has been handed out.
  const LONG before = outer.refs;
  CheckHr("the inner object's interface", inner->QueryInterface(IID_IVellumTag, reinterpret_cast<void**>(&tag)));
  Check("its references are the outer object's", outer.refs == before + 1);
  IUnknown* back = nullptr;
  // The tag passes this query to outer, which answers with itself, so back adds a reference to
  // outer and not to inner.
  if (tag) tag->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&back));
  Check("its IUnknown is the outer one", back == static_cast<IUnknown*>(&outer));
  if (back) back->Release();
  // The tag pointer belongs to the inner object, so it goes before the inner reference that keeps
  // that object alive. All of it must be finished before outer leaves the stack.
  if (tag) tag->Release();
  inner->Release();
}

void CheckErrorRecords(IVellumTag* tag) {
  IVellumFrame* frame = nullptr;
  CheckHr("FindFrame", tag->FindFrame(ID3_TITLE, VARIANT_FALSE, &frame));
  if (frame == nullptr) return;
  IVellumField* field = nullptr;
  // The value 99 is a field the frame must refuse. The failure leaves an error record on this
  // thread, which GetErrorInfo collects below.
  const HRESULT hr = frame->get_Field(static_cast<eID3FieldTypes>(99), &field);
  Check("an unknown field fails", FAILED(hr));
  ISupportErrorInfo* support = nullptr;
  if (SUCCEEDED(frame->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&support)))) {
    CheckHr("the frame supports error records", support->InterfaceSupportsErrorInfo(IID_IVellumFrame));
    support->Release();
  } else {
    Check("ISupportErrorInfo", false);
  }
  IErrorInfo* info = nullptr;
  // GetErrorInfo hands over the thread's record and clears it, so it can be fetched once. Without
  // a record it returns S_FALSE, which CheckHr reports as a failure.
  CheckHr("GetErrorInfo", GetErrorInfo(0, &info));
  if (info) {
    BSTR source = nullptr, description = nullptr;
    info->GetSource(&source);
    info->GetDescription(&description);
    // The record carries the versioned ProgID ending in ".1", while the objects are created by the
    // name without a version.
    Check("the record's source is the frame's ProgID", Same(source, u"Quenbrook.VellumFrame.1"));
    Check("the record has a description", description != nullptr && SysStringLen(description) > 0);
    SysFreeString(source);
    SysFreeString(description);
    info->Release();
  }
  if (field) field->Release();

  // Late bound, the record reaches the caller as the exception of the call.
  IDispatch* dispatch = nullptr;
  CheckHr("the frame's IDispatch", frame->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)));
  if (dispatch) {
    VARIANT argument, result;
    VariantInit(&argument);
    VariantInit(&result);
    V_VT(&argument) = VT_I4;
    V_I4(&argument) = 99;
    DISPPARAMS args = {&argument, nullptr, 1, 0};
    EXCEPINFO exception = {};
    // The same bad argument sent through Invoke: the call itself returns DISP_E_EXCEPTION, and the
    // member's own error moves to exception.scode.
    CheckHr(
        "Invoke of a failing member",
        dispatch->Invoke(1, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &args, &result, &exception, nullptr),
        DISP_E_EXCEPTION);
    Check("the exception's source is the frame's ProgID", Same(exception.bstrSource, u"Quenbrook.VellumFrame.1"));
    Check("the exception's status is the member's", FAILED(exception.scode));
    // The caller owns the strings in EXCEPINFO. The structure was zeroed, so strings not filled in
    // are null, which SysFreeString accepts.
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);
    VariantClear(&result);
    dispatch->Release();
  }
  frame->Release();
}

void CheckBinary(IVellumTag* tag) {
  IVellumFrame* picture = nullptr;
  CheckHr("a new picture frame", tag->FindFrame(ID3_PICTURE, VARIANT_TRUE, &picture));
  if (picture == nullptr) return;
  IVellumField* data = nullptr;
  CheckHr("its data field", picture->get_Field(ID3_FIELD_DATA, &data));
  if (data) {
    // The zero byte in the middle and the values above 0x7F would expose a round trip that treats
    // the data as text.
    const unsigned char bytes[] = {0x89, 0x50, 0x00, 0xFF, 0x0A};
    SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, sizeof bytes);
    void* place = nullptr;
    SafeArrayAccessData(array, &place);
    std::memcpy(place, bytes, sizeof bytes);
    SafeArrayUnaccessData(array);
    VARIANT in;
    VariantInit(&in);
    V_VT(&in) = VT_ARRAY | VT_UI1;
    V_ARRAY(&in) = array;
    CheckHr("put Binary", data->put_Binary(in));
    // The variant owns the array, so this destroys it before get_Binary runs; the read cannot
    // depend on the caller's array.
    VariantClear(&in);
    VARIANT out;
    VariantInit(&out);
    CheckHr("get Binary", data->get_Binary(&out));
    bool same = V_VT(&out) == (VT_ARRAY | VT_UI1) && SafeArrayGetDim(V_ARRAY(&out)) == 1;
    if (same) {
      // The starting bounds describe an empty array, so a failed bound call leaves a length of 0
      // and the check fails. Bounds are inclusive: five bytes give low 0 and high 4, so high + 1
      // is 5.
      LONG low = 0, high = -1;
      SafeArrayGetLBound(V_ARRAY(&out), 1, &low);
      SafeArrayGetUBound(V_ARRAY(&out), 1, &high);
      same = low == 0 && high + 1 == LONG(sizeof bytes);
      if (same && SUCCEEDED(SafeArrayAccessData(V_ARRAY(&out), &place))) {
        same = std::memcmp(place, bytes, sizeof bytes) == 0;
        SafeArrayUnaccessData(V_ARRAY(&out));
      }
    }
    Check("Binary is the byte array put", same);
    VariantClear(&out);
    data->Release();
  }
  picture->Release();
}

// Through IDispatch (the module's Invoke, over the runtime's type information) and through
// the runtime's own ITypeInfo::Invoke on the dual interface.
void CheckLateBinding(IVellumTag* tag) {
  IDispatch* dispatch = nullptr;
  CheckHr("IDispatch", tag->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)));
  if (dispatch == nullptr) return;
  LPOLESTR name = const_cast<LPOLESTR>(u"title");
  DISPID id = 0;
  // The lower-case name must resolve to the same member, since Automation names do not depend on
  // case.
  CheckHr("GetIDsOfNames in another case", dispatch->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id));
  Check("Title's DISPID", id == 13);
  DISPPARAMS none = {nullptr, nullptr, 0, 0};
  VARIANT result;
  VariantInit(&result);
  CheckHr("Invoke a property get",
          dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr));
  Check("the title through IDispatch", V_VT(&result) == VT_BSTR && Same(V_BSTR(&result), u"Harbour Lights"));
  VariantClear(&result);
  // No argument is supplied, so the call has to be refused with the parameter count error instead
  // of reaching the member.
  CheckHr("a parameterised get without its argument",
          dispatch->Invoke(24, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr),
          DISP_E_BADPARAMCOUNT);
  // The second interface is the same object; its members answer by their own DISPIDs.
  IVellumTag2* tag2 = nullptr;
  CheckHr("IVellumTag2", tag->QueryInterface(IID_IVellumTag2, reinterpret_cast<void**>(&tag2)));
  // If the query failed, tag2 is null and casts to null, so the comparison fails without touching
  // the object.
  Check("IVellumTag2 is the same object", static_cast<IVellumTag*>(tag2) == tag);
  if (tag2) tag2->Release();
  // Sent through the IDispatch obtained from IVellumTag, not from tag2: one dispatch has to answer
  // the members of both interfaces.
  CheckHr("Invoke TagVersion",
          dispatch->Invoke(43, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr));
  Check("the tag version through IDispatch", V_VT(&result) == VT_I4 && V_I4(&result) == 3);
  VariantClear(&result);

  ITypeLib* library = nullptr;
  CheckHr("LoadRegTypeLib", LoadRegTypeLib(LIBID_QuenbrookLib, 1, 0, LOCALE_NEUTRAL, &library));
  ITypeInfo* info = nullptr;
  if (library) CheckHr("GetTypeInfoOfGuid", library->GetTypeInfoOfGuid(IID_IVellumTag, &info));
  if (info) {
    VARIANT value;
    VariantInit(&value);
    V_VT(&value) = VT_I4;
    V_I4(&value) = 11;
    // A property put has to name its new value DISPID_PROPERTYPUT, which is why the one argument
    // is also counted as a named one.
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS put = {&value, &named, 1, 1};
    // The runtime calls the tag's vtable as the type library describes it, without the module's
    // Invoke. A library that disagrees with the real interface would show up here, so the value is
    // read back directly through get_Track as well.
    CheckHr("ITypeInfo::Invoke a put", info->Invoke(tag, 17, DISPATCH_PROPERTYPUT, &put, nullptr, nullptr, nullptr));
    LONG track = 0;
    tag->get_Track(&track);
    Check("the track put through ITypeInfo::Invoke", track == 11);
    CheckHr("ITypeInfo::Invoke a get", info->Invoke(tag, 17, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr));
    Check("the track read through ITypeInfo::Invoke", V_VT(&result) == VT_I4 && V_I4(&result) == 11);
    VariantClear(&result);
    // Only the method flag is passed, so the enumerator must also answer callers that do not ask
    // for it as a property.
    CheckHr("the enumerator as a method call", dispatch->Invoke(DISPID_NEWENUM, IID_NULL, LOCALE_USER_DEFAULT,
                                                                DISPATCH_METHOD, &none, &result, nullptr, nullptr));
    Check("the enumerator", V_VT(&result) == VT_UNKNOWN && V_UNKNOWN(&result) != nullptr);
    VariantClear(&result);
    info->Release();
  }
  if (library) library->Release();
  dispatch->Release();
}

// The scripts' edit, saved: the test compares the file with the native one.
void Edit(IVellumTag* tag) {
  // Pairs each setter with its text; the pointer type spells out the COM calling convention
  // because the setters are declared with it.
  struct {
    HRESULT (STDMETHODCALLTYPE IVellumTag::*put)(BSTR);
    const char16_t* text;
  } texts[] = {{&IVellumTag::put_Title, u"Lantern Row"},
               {&IVellumTag::put_Artist, u"The Wine Cellar Band"},
               {&IVellumTag::put_Album, u"Shoals"},
               {&IVellumTag::put_Year, u"2024"},
               {&IVellumTag::put_Comment, u"Set through a real runtime"}};
  for (const auto& t : texts) {
    // An input BSTR stays the caller's, so it is freed straight after the setter returns.
    BSTR text = SysAllocString(t.text);
    CheckHr("a text property", (tag->*t.put)(text));
    SysFreeString(text);
  }
  CheckHr("Track", tag->put_Track(7));
  CheckHr("Genre", tag->put_Genre(8));
  BSTR address = SysAllocString(u"listener@example.org");
  CheckHr("PlayCount", tag->put_PlayCount(address, 42));
  LONG count = 0;
  tag->get_PlayCount(address, &count);
  Check("the play count by address", count == 42);
  SysFreeString(address);
  // Saving comes last so that the file receives every value set above.
  CheckHr("SaveV2Tag", tag->SaveV2Tag());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::printf("usage: client.exe FILE PROBE\n");
    return 2;
  }
  std::u16string file, probeFile;
  // Each byte becomes one UTF-16 unit. Without the unsigned step, a byte such as 0xE9 could be
  // sign-extended to 0xFFE9 instead of 0x00E9.
  for (const char* c = argv[1]; *c; ++c) file += static_cast<char16_t>(static_cast<unsigned char>(*c));
  for (const char* c = argv[2]; *c; ++c) probeFile += static_cast<char16_t>(static_cast<unsigned char>(*c));
  CheckHr("CoInitializeEx", CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  IClassFactory* heldFactory = nullptr;
  CheckClassObjects(heldFactory);
  CheckAggregation(heldFactory);
  CheckResources();

  // Two separate tags: the checks may change probe freely, while tag receives only the edit that
  // is compared afterwards.
  IVellumTag* probe = Create<IVellumTag>(u"Quenbrook.VellumTag", IID_IVellumTag);
  IVellumTag* tag = Create<IVellumTag>(u"Quenbrook.VellumTag", IID_IVellumTag);
  Check("two tags", probe != nullptr && tag != nullptr);
  if (probe && tag) {
    BSTR name = SysAllocString(probeFile.c_str());
    CheckHr("Link", probe->Link(name));
    SysFreeString(name);
    name = SysAllocString(file.c_str());
    CheckHr("Link", tag->Link(name));
    SysFreeString(name);
    CheckErrorRecords(probe);
    CheckLateBinding(probe);
    CheckBinary(probe);  // never saved
    Edit(tag);
  }
  // Nothing saves probe, so the track and picture set on it are dropped here and do not reach its
  // file.
  if (probe) probe->Release();
  // `tag` and the class object stay held: the process ends with them.
  std::printf("client: %d checks, %d failures\n", g_checks, g_failures);
  return g_failures == 0 ? 0 : 1;
}
