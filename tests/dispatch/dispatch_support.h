// Helpers of the late-binding tests: the real server module loaded by path, its type
// library registered for this process, objects made through its class object and reached
// only through IDispatch, and VARIANTs that free themselves.
#pragma once
#include <ole2.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/loaded_module.h"
#include "support/temp_dir.h"
#include "support/utf16.h"

namespace dispatch_test {

std::string ModulePath();
std::string Narrow(const std::u16string& text);

// A VARIANT that owns what it holds.
class Var {
 public:
  Var() { VariantInit(&v); }
  Var(const Var& other) : Var() { VariantCopy(&v, &other.v); }
  Var& operator=(const Var& other) {
    if (this != &other) VariantCopy(&v, &other.v);
    return *this;
  }
  ~Var() { VariantClear(&v); }
  static Var I4(LONG value);
  static Var I2(SHORT value);
  static Var R8(double value);
  static Var Bool(bool value);
  static Var RawBool(VARIANT_BOOL value);  // any 16-bit pattern as VT_BOOL
  static Var Text(const std::u16string& text);
  static Var Missing();  // VT_ERROR DISP_E_PARAMNOTFOUND
  static Var Bytes(const std::vector<uint8_t>& bytes);
  static Var NoVariants();  // an empty array of VARIANTs, VT_ARRAY | VT_VARIANT
  // A by-reference VARIANT pointing at `target`, which must outlive it.
  static Var RefTo(VARIANT& target);

  // What a test prints: "I4 5", "BSTR \"Song\"", "DISPATCH", "EMPTY", ...
  std::string Describe() const;
  VARIANT v;
};

struct CallOutcome {
  HRESULT hr = E_FAIL;
  Var result;
  UINT argErr = 0xFFFF;
  // The exception's texts and status, when hr is DISP_E_EXCEPTION.
  SCODE scode = S_OK;
  WORD wCode = 0xFFFF;
  std::u16string source, description, helpFile;
  DWORD helpContext = 0xFFFF;
};

// An Invoke with the arguments in their natural order (reversed into rgvarg); a put names
// its last argument DISPID_PROPERTYPUT.
CallOutcome Call(IDispatch* object, DISPID id, WORD flags, const std::vector<Var>& args);
// GetIDsOfNames with one name; DISPID_UNKNOWN and the status in `hr` when it fails.
DISPID IdOf(IDispatch* object, const std::u16string& name, HRESULT* hr = nullptr);
// The object an Invoke by name answers (a property get or method), AddRef'd; null on failure.
IDispatch* ObjectOf(IDispatch* object, const std::u16string& name, const std::vector<Var>& args);

// The server module, loaded for the life of this object; its type library registered
// (in this process) while `registered`.
class ServerModule {
 public:
  ServerModule();
  ~ServerModule();
  ServerModule(const ServerModule&) = delete;
  ServerModule& operator=(const ServerModule&) = delete;
  HRESULT RegisterLibrary();
  HRESULT UnregisterLibrary();
  // A new tag object's IDispatch; null when it cannot be made.
  IDispatch* NewTag() const;
  HRESULT CanUnloadNow() const { return module_.CanUnloadNow(); }

 private:
  LoadedModule module_{ModulePath()};
};

// A temporary directory and a tagged sample file:
// TIT2 "Song", TPE1 "Artist", TALB "Album", TYER "1999", TRCK "3", PCNT 9, POPM a@b.c 128/7,
// APIC with 4 bytes of data.
class DispatchTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::string SampleFile(const std::string& name = "song.mp3") const;
  TempDir dir_;
};

// A DispatchTest with the server module loaded, its type library registered and a new tag
// object (unlinked) in tag_.
class TagObjectTest : public DispatchTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::unique_ptr<ServerModule> server_;
  IDispatch* tag_ = nullptr;
};

}  // namespace dispatch_test
