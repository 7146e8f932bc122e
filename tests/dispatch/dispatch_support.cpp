#include "dispatch/dispatch_support.h"

#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <stdexcept>

#include "Quenbrook_h.h"
#include "mp3gen.h"

namespace dispatch_test {

std::string ModulePath() { return QUENBROOK_MODULE_PATH; }

std::string Narrow(const std::u16string& text) {
  // WideCharToMultiByte fails on a length of zero, so empty text never reaches it.
  if (text.empty()) return {};
  // The first call measures and the second fills. The length is passed explicitly, so no
  // terminator is counted.
  int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), size, nullptr, nullptr);
  return out;
}

namespace {
std::u16string TextOf(BSTR text) { return text ? std::u16string(text, SysStringLen(text)) : std::u16string(); }
}  // namespace

Var Var::I4(LONG value) {
  Var r;
  r.v.vt = VT_I4;
  r.v.lVal = value;
  return r;
}
Var Var::I2(SHORT value) {
  Var r;
  r.v.vt = VT_I2;
  r.v.iVal = value;
  return r;
}
Var Var::R8(double value) {
  Var r;
  r.v.vt = VT_R8;
  r.v.dblVal = value;
  return r;
}
Var Var::Bool(bool value) { return RawBool(value ? VARIANT_TRUE : VARIANT_FALSE); }
Var Var::RawBool(VARIANT_BOOL value) {
  Var r;
  r.v.vt = VT_BOOL;
  r.v.boolVal = value;
  return r;
}
Var Var::Text(const std::u16string& text) {
  Var r;
  r.v.vt = VT_BSTR;
  r.v.bstrVal = SysAllocStringLen(text.data(), UINT(text.size()));
  return r;
}
Var Var::Missing() {
  Var r;
  r.v.vt = VT_ERROR;
  r.v.scode = DISP_E_PARAMNOTFOUND;
  return r;
}
Var Var::Bytes(const std::vector<uint8_t>& bytes) {
  Var r;
  SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, ULONG(bytes.size()));
  void* data = nullptr;
  SafeArrayAccessData(array, &data);
  if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
  SafeArrayUnaccessData(array);
  r.v.vt = VT_ARRAY | VT_UI1;
  r.v.parray = array;
  return r;
}
Var Var::NoVariants() {
  Var r;
  r.v.vt = VT_ARRAY | VT_VARIANT;
  r.v.parray = SafeArrayCreateVector(VT_VARIANT, 0, 0);
  return r;
}
Var Var::RefTo(VARIANT& target) {
  Var r;
  if (target.vt == VT_VARIANT || (target.vt & VT_BYREF)) return r;
  r.v.vt = VARTYPE(target.vt | VT_BYREF);
  r.v.byref = target.vt == VT_VARIANT ? static_cast<void*>(&target) : static_cast<void*>(&target.llVal);
  return r;
}

std::string Var::Describe() const {
  char buffer[64];
  switch (v.vt) {
    case VT_EMPTY: return "EMPTY";
    case VT_I2: return "I2 " + std::to_string(v.iVal);
    case VT_I4: return "I4 " + std::to_string(v.lVal);
    case VT_R8: std::snprintf(buffer, sizeof buffer, "R8 %.10g", v.dblVal); return buffer;
    case VT_DATE: std::snprintf(buffer, sizeof buffer, "DATE %.10g", v.date); return buffer;
    case VT_BOOL: return v.boolVal == VARIANT_TRUE ? "BOOL True" : v.boolVal == 0 ? "BOOL False" : "BOOL ?";
    case VT_BSTR: return "BSTR \"" + Narrow(TextOf(v.bstrVal)) + "\"";
    case VT_DISPATCH: return v.pdispVal ? "DISPATCH" : "DISPATCH null";
    case VT_UNKNOWN: return v.punkVal ? "UNKNOWN" : "UNKNOWN null";
    case VT_ARRAY | VT_UI1: {
      std::string out = "BYTES";
      LONG upper = -1;
      SafeArrayGetUBound(v.parray, 1, &upper);
      BYTE* data = nullptr;
      SafeArrayAccessData(v.parray, reinterpret_cast<void**>(&data));
      for (LONG i = 0; i <= upper; ++i) out += " " + std::to_string(data[i]);
      SafeArrayUnaccessData(v.parray);
      return out;
    }
    case VT_ARRAY | VT_VARIANT: {
      LONG upper = -1;
      SafeArrayGetUBound(v.parray, 1, &upper);
      return "VARIANTS " + std::to_string(upper + 1);
    }
    default: return "VT " + std::to_string(v.vt);
  }
}

CallOutcome Call(IDispatch* object, DISPID id, WORD flags, const std::vector<Var>& args) {
  CallOutcome out;
  std::vector<VARIANT> reversed(args.size());
  // rgvarg runs backwards: for arguments a, b, c it holds c, b, a. An argErr of 2 therefore means
  // a.
  for (size_t i = 0; i < args.size(); ++i) reversed[args.size() - 1 - i] = args[i].v;  // shallow: the caller keeps them
  DISPID named = DISPID_PROPERTYPUT;
  DISPPARAMS params{reversed.data(), nullptr, UINT(reversed.size()), 0};
  if ((flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) && !args.empty()) {
    params.rgdispidNamedArgs = &named;
    params.cNamedArgs = 1;
  }
  EXCEPINFO excep;
  // The pattern is read only after DISP_E_EXCEPTION; a field the callee then failed to fill would
  // show as garbage rather than as a plausible zero.
  std::memset(&excep, 0xA5, sizeof excep);  // the callee fills it or leaves it alone
  out.hr = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, &out.result.v, &excep, &out.argErr);
  if (out.hr == DISP_E_EXCEPTION) {
    out.scode = excep.scode;
    out.wCode = excep.wCode;
    out.source = TextOf(excep.bstrSource);
    out.description = TextOf(excep.bstrDescription);
    out.helpFile = TextOf(excep.bstrHelpFile);
    out.helpContext = excep.dwHelpContext;
    // Invoke hands these strings to its caller, so they are freed once copied.
    SysFreeString(excep.bstrSource);
    SysFreeString(excep.bstrDescription);
    SysFreeString(excep.bstrHelpFile);
  }
  return out;
}

DISPID IdOf(IDispatch* object, const std::u16string& name, HRESULT* hr) {
  std::u16string copy = name;
  LPOLESTR names[] = {copy.data()};
  // Still 12345 on return if the callee wrote no ID.
  DISPID id = 12345;
  HRESULT status = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
  if (hr) *hr = status;
  return id;
}

IDispatch* ObjectOf(IDispatch* object, const std::u16string& name, const std::vector<Var>& args) {
  if (!object) return nullptr;
  DISPID id = IdOf(object, name);
  CallOutcome out = Call(object, id, DISPATCH_METHOD | DISPATCH_PROPERTYGET, args);
  if (FAILED(out.hr) || out.result.v.vt != VT_DISPATCH || !out.result.v.pdispVal) return nullptr;
  IDispatch* found = out.result.v.pdispVal;
  // out.result releases its own reference at the return, so the caller needs a separate one.
  found->AddRef();
  return found;
}

ServerModule::ServerModule() = default;

ServerModule::~ServerModule() { UnregisterLibrary(); }

HRESULT ServerModule::RegisterLibrary() {
  std::u16string path = Utf16FromUtf8(ModulePath());
  ITypeLib* lib = nullptr;
  // REGKIND_NONE loads without registering, which leaves registration to the explicit call and its
  // status.
  HRESULT hr = LoadTypeLibEx(path.c_str(), REGKIND_NONE, &lib);
  if (FAILED(hr)) return hr;
  hr = RegisterTypeLib(lib, path.c_str(), nullptr);
  lib->Release();
  return hr;
}

HRESULT ServerModule::UnregisterLibrary() { return UnRegisterTypeLib(LIBID_QuenbrookLib, 1, 0, 0, SYS_WIN32); }

IDispatch* ServerModule::NewTag() const {
  IClassFactory* factory = nullptr;
  if (FAILED(module_.GetClassObject(CLSID_VellumTag, IID_IClassFactory, reinterpret_cast<void**>(&factory))))
    return nullptr;
  IDispatch* tag = nullptr;
  factory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&tag));
  factory->Release();
  return tag;
}

// The test program's listener gives every test a temporary registry store of its own.
void DispatchTest::SetUp() {}

void DispatchTest::TearDown() {}

// Tests rely on the order and number of these eight frames: item 0 is TIT2, item 1 is TPE1, and a
// ninth frame would break the expected counts.
std::string DispatchTest::SampleFile(const std::string& name) const {
  mp3gen::Tag tag(3);
  tag.add(mp3gen::textFrame("TIT2", "Song"));
  tag.add(mp3gen::textFrame("TPE1", "Artist"));
  tag.add(mp3gen::textFrame("TALB", "Album"));
  tag.add(mp3gen::textFrame("TYER", "1999"));
  tag.add(mp3gen::textFrame("TRCK", "3"));
  tag.add(mp3gen::playCounterFrame(9));
  tag.add(mp3gen::popularimeterFrame("a@b.c", 128, 7));
  tag.add(mp3gen::pictureFrame("image/png", 3, "cover", {1, 2, 3, 4}));
  tag.padding(64);
  mp3gen::FileParts parts;
  parts.id3v2 = tag.build();
  parts.audio = mp3gen::mpegFrames(4);
  std::string path = dir_.File(name);
  if (!mp3gen::writeFile(path, mp3gen::assembleFile(parts))) throw std::runtime_error("cannot write " + path);
  return path;
}

void TagObjectTest::SetUp() {
  DispatchTest::SetUp();
  server_ = std::make_unique<ServerModule>();
  ASSERT_EQ(server_->RegisterLibrary(), S_OK);
  tag_ = server_->NewTag();
  ASSERT_NE(tag_, nullptr);
}

void TagObjectTest::TearDown() {
  if (tag_) tag_->Release();
  tag_ = nullptr;
  server_.reset();
  DispatchTest::TearDown();
}

}  // namespace dispatch_test
