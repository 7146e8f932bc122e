// Constants and default values of every size travel through the file: small ones inside their
// records, the others in the custom data segment.
#include <climits>

#include "idl_parser.h"
#include "msft_writer.h"
#include "type_library_builder.h"
#include "typelib_fixture.h"

namespace {

// The values sit on both sides of size limits: LARGE and LOWEST are the ends of a 32-bit long, and
// BEYOND_26_BITS is 2^26, the first positive value that 26 bits cannot hold. The default 100000000
// lies above that limit too, while -7 and 3 are small and the text is not a number at all.
const char kDescription[] = R"(
typedef [uuid(0B8D3A5E-2F4C-4D1B-9A77-3C5E6F708192), helpstring("Values")]
enum {
  SMALL = 5,
  NEGATIVE = -1,
  LARGE = 2147483647,
  LOWEST = -2147483648,
  BEYOND_26_BITS = 67108864
} eValues;

[object, uuid(1C9E4B6F-3A5D-4E2C-8B88-4D6F70819203), dual, oleautomation]
interface IValues : IDispatch
{
  [id(1)] HRESULT Defaults([in, optional, defaultvalue(-7)] long Negative,
                           [in, optional, defaultvalue("text")] BSTR Text,
                           [in, optional, defaultvalue(3)] short Small,
                           [in, optional, defaultvalue(100000000)] long Large);
  [id(2)] HRESULT Use([in] eValues Value);
};

[uuid(2DAF5C70-4B6E-4F3D-9C99-5E7081920314), version(3.1)]
library ValuesLib
{
  importlib("stdole2.tlb");
  [uuid(3EB06D81-5C7F-404E-8DAA-6F8192031425)]
  coclass Values { [default] interface IValues; };
};
)";

class ValuesTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    std::string idl = Path("values.idl");
    // The minus one drops the literal's terminating zero, so the parser gets only the description
    // itself.
    WriteBytes(idl, std::vector<uint8_t>(kDescription, kDescription + sizeof kDescription - 1));
    std::vector<uint8_t> image = tlb::WriteMsft(tlb::BuildTypeLibrary(idl::ParseIdlFile(idl)));
    WriteBytes(Path("values.tlb"), image);
    // Loading the written file lets the tests see what survived parsing, building, writing and
    // reading back. A failed load is fatal in SetUp, so no test body runs without a library.
    ASSERT_EQ(LoadTypeLib(Utf16FromUtf8(Path("values.tlb")).c_str(), &lib_), S_OK);
  }
  void TearDown() override {
    if (lib_) lib_->Release();
    TempDirTest::TearDown();
  }
  // Returns the first type of the given kind with a reference that the caller must release. When
  // there is none it records a failure and returns null, so callers assert before using the
  // result.
  ITypeInfo* Find(TYPEKIND kind) {
    for (UINT i = 0; i < lib_->GetTypeInfoCount(); ++i) {
      TYPEKIND k;
      ITypeInfo* info = nullptr;
      if (lib_->GetTypeInfoType(i, &k) == S_OK && k == kind && lib_->GetTypeInfo(i, &info) == S_OK) return info;
    }
    ADD_FAILURE() << "no type of kind " << kind;
    return nullptr;
  }
  ITypeLib* lib_ = nullptr;
};

TEST_F(ValuesTest, EnumerationConstantsKeepTheirValues) {
  ITypeInfo* values = Find(TKIND_ENUM);
  ASSERT_NE(values, nullptr);
  const LONG expected[] = {5, -1, INT_MAX, INT_MIN, 67108864};
  for (UINT i = 0; i < 5; ++i) {
    VARDESC* v = nullptr;
    ASSERT_EQ(values->GetVarDesc(i, &v), S_OK);
    EXPECT_EQ(v->varkind, VAR_CONST);
    EXPECT_EQ(v->lpvarValue->vt, VT_I4);
    EXPECT_EQ(v->lpvarValue->lVal, expected[i]) << i;
    // Member ids count up from 0x40000000 in declaration order: LARGE, at index 2, has 0x40000002.
    EXPECT_EQ(v->memid, MEMBERID(0x40000000 + i));
    values->ReleaseVarDesc(v);
  }
  values->Release();
}

TEST_F(ValuesTest, DefaultValuesKeepTheirTypesAndValues) {
  // A dual interface is listed under its dispatch form, hence TKIND_DISPATCH although the
  // description says interface.
  ITypeInfo* itf = Find(TKIND_DISPATCH);
  ASSERT_NE(itf, nullptr);
  FUNCDESC* f = nullptr;
  ASSERT_EQ(itf->GetFuncDesc(7, &f), S_OK);  // after the seven it inherits
  ASSERT_EQ(f->cParams, 4);
  EXPECT_EQ(f->cParamsOpt, 4);
  for (SHORT p = 0; p < 4; ++p) {
    // The flags are compared as a whole, so an extra flag fails as well as a missing one.
    EXPECT_EQ(f->lprgelemdescParam[p].paramdesc.wParamFlags, PARAMFLAG_FIN | PARAMFLAG_FOPT | PARAMFLAG_FHASDEFAULT);
    ASSERT_NE(f->lprgelemdescParam[p].paramdesc.pparamdescex, nullptr);
  }
  const VARIANT& negative = f->lprgelemdescParam[0].paramdesc.pparamdescex->varDefaultValue;
  EXPECT_EQ(negative.vt, VT_I4);
  EXPECT_EQ(negative.lVal, -7);
  const VARIANT& text = f->lprgelemdescParam[1].paramdesc.pparamdescex->varDefaultValue;
  ASSERT_EQ(text.vt, VT_BSTR);
  EXPECT_EQ(std::u16string(text.bstrVal), u"text");
  // The declared parameter type decides the variant type: a short default comes back as VT_I2, not
  // as the VT_I4 of the long parameters.
  const VARIANT& small = f->lprgelemdescParam[2].paramdesc.pparamdescex->varDefaultValue;
  EXPECT_EQ(small.vt, VT_I2);
  EXPECT_EQ(small.iVal, 3);
  const VARIANT& large = f->lprgelemdescParam[3].paramdesc.pparamdescex->varDefaultValue;
  EXPECT_EQ(large.vt, VT_I4);
  EXPECT_EQ(large.lVal, 100000000);
  itf->ReleaseFuncDesc(f);
  itf->Release();

  TLIBATTR* attr = nullptr;
  ASSERT_EQ(lib_->GetLibAttr(&attr), S_OK);
  EXPECT_EQ(attr->wMajorVerNum, 3);
  EXPECT_EQ(attr->wMinorVerNum, 1);
  lib_->ReleaseTLibAttr(attr);
}

}  // namespace
