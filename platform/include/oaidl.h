// OLE Automation interfaces and structures with their documented layouts.
#pragma once
#include "unknwn.h"

// Lays out the data that automation calls exchange and the interfaces that carry it. A caller
// turns a name into a DISPID with GetIDsOfNames, packs VARIANT arguments into DISPPARAMS and
// passes both to Invoke, which reports through a result VARIANT and an EXCEPINFO. ITypeLib hands
// out ITypeInfo objects, whose descriptions are fetched by a Get method and given back through the
// matching Release method. Field offsets and v-table order are a binary contract, so reordering or
// inserting members breaks callers that are already built.
struct IDispatch;
struct ITypeInfo;
struct ITypeLib;
struct IRecordInfo;
struct IEnumVARIANT;
typedef struct tagVARIANT VARIANT;
typedef VARIANT VARIANTARG;
typedef VARIANT* LPVARIANT;
typedef VARIANT* LPVARIANTARG;

// lLbound is the first valid index: cElements 3 with lLbound 1 gives indexes 1 to 3.
typedef struct tagSAFEARRAYBOUND {
  ULONG cElements;
  LONG lLbound;
} SAFEARRAYBOUND;
typedef SAFEARRAYBOUND* LPSAFEARRAYBOUND;

// A variable-length header: cDims bounds follow, though one is declared, so sizeof covers a single
// dimension. Three dimensions need 2 * 8 = 16 bytes more. The bounds are stored in reverse, with
// the rightmost dimension in rgsabound[0].
typedef struct tagSAFEARRAY {
  USHORT cDims;
  USHORT fFeatures;
  ULONG cbElements;
  // While this count is above zero the array must not be resized or destroyed, since someone may
  // hold a pointer into pvData.
  ULONG cLocks;
  PVOID pvData;
  SAFEARRAYBOUND rgsabound[1];
} SAFEARRAY;
typedef SAFEARRAY* LPSAFEARRAY;

// Bits that combine in fFeatures. They tell how the array was allocated and what its elements need
// on release: BSTRs are freed, interface pointers released and VARIANTs cleared.
#define FADF_AUTO 0x0001
#define FADF_STATIC 0x0002
#define FADF_EMBEDDED 0x0004
#define FADF_FIXEDSIZE 0x0010
#define FADF_RECORD 0x0020
#define FADF_HAVEIID 0x0040
#define FADF_HAVEVARTYPE 0x0080
#define FADF_BSTR 0x0100
#define FADF_UNKNOWN 0x0200
#define FADF_DISPATCH 0x0400
#define FADF_VARIANT 0x0800

// A tagged union: vt says which member is live, and reading another one reinterprets the same
// bytes. Set vt together with the value, because clearing and copying go by vt alone.
struct tagVARIANT {
  union {
    struct {
      VARTYPE vt;
      WORD wReserved1;
      WORD wReserved2;
      WORD wReserved3;
      union {
        LONGLONG llVal;
        LONG lVal;
        BYTE bVal;
        SHORT iVal;
        FLOAT fltVal;
        DOUBLE dblVal;
        // True is VARIANT_TRUE, which is -1 with all 16 bits set, so storing a C TRUE of 1 fails a
        // comparison with it.
        VARIANT_BOOL boolVal;
        SCODE scode;
        CY cyVal;
        DATE date;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
        SAFEARRAY* parray;
        // The pointer members go with VT_BYREF in vt. The VARIANT does not own what they point to,
        // so clearing it leaves the target alone.
        BYTE* pbVal;
        SHORT* piVal;
        LONG* plVal;
        LONGLONG* pllVal;
        FLOAT* pfltVal;
        DOUBLE* pdblVal;
        VARIANT_BOOL* pboolVal;
        SCODE* pscode;
        CY* pcyVal;
        DATE* pdate;
        BSTR* pbstrVal;
        IUnknown** ppunkVal;
        IDispatch** ppdispVal;
        SAFEARRAY** pparray;
        VARIANT* pvarVal;
        PVOID byref;
        CHAR cVal;
        USHORT uiVal;
        ULONG ulVal;
        ULONGLONG ullVal;
        INT intVal;
        UINT uintVal;
        DECIMAL* pdecVal;
        CHAR* pcVal;
        USHORT* puiVal;
        ULONG* pulVal;
        ULONGLONG* pullVal;
        INT* pintVal;
        UINT* puintVal;
        // The record's data is opaque without pRecInfo, which knows how to copy and clear it, so
        // the two must be kept together.
        struct {
          PVOID pvRecord;
          IRecordInfo* pRecInfo;
        } brecVal;
      };
    };
    // Overlays the whole structure, vt included, because DECIMAL's reserved first word lies where
    // vt is. Store the decimal first and set vt to VT_DECIMAL afterwards, or the assignment
    // overwrites the tag.
    DECIMAL decVal;
  };
};
// brecVal's two pointers are the widest member of the inner union: 8 + 2 * 8 = 24 bytes on 64-bit,
// 8 + 2 * 4 = 16 on 32-bit.
static_assert(sizeof(VARIANT) == 8 + 2 * sizeof(void*), "VARIANT keeps its documented size");

// These macros take a pointer to a VARIANT and do not check vt. V_ISBYREF and V_ISARRAY yield the
// masked bit rather than 1, so test them for nonzero instead of comparing with TRUE.
#define V_VT(X) ((X)->vt)
#define V_ISBYREF(X) (V_VT(X) & VT_BYREF)
#define V_ISARRAY(X) (V_VT(X) & VT_ARRAY)
#define V_I2(X) ((X)->iVal)
#define V_I4(X) ((X)->lVal)
#define V_UI1(X) ((X)->bVal)
#define V_R8(X) ((X)->dblVal)
#define V_DATE(X) ((X)->date)
#define V_BSTR(X) ((X)->bstrVal)
#define V_BOOL(X) ((X)->boolVal)
#define V_ERROR(X) ((X)->scode)
#define V_UNKNOWN(X) ((X)->punkVal)
#define V_DISPATCH(X) ((X)->pdispVal)
#define V_ARRAY(X) ((X)->parray)
#define V_BYREF(X) ((X)->byref)
#define V_VARIANTREF(X) ((X)->pvarVal)

// Arguments are stored last to first: for f(a, b, c), rgvarg[0] is c and rgvarg[2] is a. Named
// arguments come at the front, with rgdispidNamedArgs[i] naming rgvarg[i]. A property put passes
// its new value as one named argument, DISPID_PROPERTYPUT.
typedef struct tagDISPPARAMS {
  VARIANTARG* rgvarg;
  DISPID* rgdispidNamedArgs;
  UINT cArgs;
  UINT cNamedArgs;
} DISPPARAMS;

// Filled in when Invoke answers DISP_E_EXCEPTION; the caller then frees the three strings. The
// error is in either wCode or scode, with the other zero. A non-null pfnDeferredFillIn has to be
// called before the strings are read.
typedef struct tagEXCEPINFO {
  WORD wCode;
  WORD wReserved;
  BSTR bstrSource;
  BSTR bstrDescription;
  BSTR bstrHelpFile;
  DWORD dwHelpContext;
  PVOID pvReserved;
  HRESULT(STDMETHODCALLTYPE* pfnDeferredFillIn)(struct tagEXCEPINFO*);
  SCODE scode;
} EXCEPINFO;
typedef EXCEPINFO* LPEXCEPINFO;

// Zero and negative IDs have fixed meanings, so a server's ordinary members should use positive
// ones. DISPID_VALUE is the default member, used when an object is named without a member.
#define DISPID_UNKNOWN (-1)
#define DISPID_VALUE (0)
#define DISPID_PROPERTYPUT (-3)
#define DISPID_NEWENUM (-4)
#define DISPID_EVALUATE (-5)
#define DISPID_CONSTRUCTOR (-6)
#define DISPID_DESTRUCTOR (-7)
#define DISPID_COLLECT (-8)

// The same bit values as INVOKEKIND. A caller may combine METHOD and PROPERTYGET when its syntax
// cannot tell a call from a property read.
#define DISPATCH_METHOD 0x1
#define DISPATCH_PROPERTYGET 0x2
#define DISPATCH_PROPERTYPUT 0x4
#define DISPATCH_PROPERTYPUTREF 0x8

EXTERN_C const IID IID_IDispatch;
EXTERN_C const IID IID_IErrorInfo;
EXTERN_C const IID IID_ICreateErrorInfo;
EXTERN_C const IID IID_ISupportErrorInfo;
EXTERN_C const IID IID_IEnumVARIANT;
EXTERN_C const IID IID_ITypeInfo;
EXTERN_C const IID IID_ITypeLib;

MIDL_INTERFACE("00020400-0000-0000-C000-000000000046")
IDispatch : public IUnknown {
  STDMETHOD(GetTypeInfoCount)(UINT * pctinfo) PURE;
  STDMETHOD(GetTypeInfo)(UINT iTInfo, LCID lcid, ITypeInfo * *ppTInfo) PURE;
  STDMETHOD(GetIDsOfNames)(REFIID riid, LPOLESTR * rgszNames, UINT cNames, LCID lcid, DISPID * rgDispId) PURE;
  STDMETHOD(Invoke)(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS * pDispParams,
                    VARIANT * pVarResult, EXCEPINFO * pExcepInfo, UINT * puArgErr) PURE;
};
typedef IDispatch* LPDISPATCH;

MIDL_INTERFACE("1CF2B120-547D-101B-8E65-08002B2BD119")
IErrorInfo : public IUnknown {
  STDMETHOD(GetGUID)(GUID * pGUID) PURE;
  STDMETHOD(GetSource)(BSTR * pBstrSource) PURE;
  STDMETHOD(GetDescription)(BSTR * pBstrDescription) PURE;
  STDMETHOD(GetHelpFile)(BSTR * pBstrHelpFile) PURE;
  STDMETHOD(GetHelpContext)(DWORD * pdwHelpContext) PURE;
};

MIDL_INTERFACE("22F03340-547D-101B-8E65-08002B2BD119")
ICreateErrorInfo : public IUnknown {
  STDMETHOD(SetGUID)(REFGUID rguid) PURE;
  STDMETHOD(SetSource)(LPOLESTR szSource) PURE;
  STDMETHOD(SetDescription)(LPOLESTR szDescription) PURE;
  STDMETHOD(SetHelpFile)(LPOLESTR szHelpFile) PURE;
  STDMETHOD(SetHelpContext)(DWORD dwHelpContext) PURE;
};

MIDL_INTERFACE("DF0B3D60-548F-101B-8E65-08002B2BD119")
ISupportErrorInfo : public IUnknown { STDMETHOD(InterfaceSupportsErrorInfo)(REFIID riid) PURE; };

// Next answers S_FALSE when it delivers fewer than celt items: with five items and celt 4, the
// first call gives 4 and S_OK, the second 1 and S_FALSE. The caller clears the VARIANTs it
// receives.
MIDL_INTERFACE("00020404-0000-0000-C000-000000000046")
IEnumVARIANT : public IUnknown {
  STDMETHOD(Next)(ULONG celt, VARIANT * rgVar, ULONG * pCeltFetched) PURE;
  STDMETHOD(Skip)(ULONG celt) PURE;
  STDMETHOD(Reset)() PURE;
  STDMETHOD(Clone)(IEnumVARIANT * *ppEnum) PURE;
};

// ---------------------------------------------------------------------------------------
// Type information: the descriptions of type libraries and their types, with the
// documented layouts, values and v-table orders.
// ---------------------------------------------------------------------------------------
#include "callconv.h"

struct ITypeComp;
typedef ITypeInfo* LPTYPEINFO;
typedef ITypeLib* LPTYPELIB;
typedef ITypeComp* LPTYPECOMP;

// Passed to ITypeInfo::GetDocumentation, it asks about the type itself rather than a member.
#define MEMBERID_NIL DISPID_UNKNOWN

typedef enum tagSYSKIND { SYS_WIN16 = 0, SYS_WIN32 = 1, SYS_MAC = 2, SYS_WIN64 = 3 } SYSKIND;

typedef enum tagLIBFLAGS {
  LIBFLAG_FRESTRICTED = 0x1,
  LIBFLAG_FCONTROL = 0x2,
  LIBFLAG_FHIDDEN = 0x4,
  LIBFLAG_FHASDISKIMAGE = 0x8
} LIBFLAGS;

typedef struct tagTLIBATTR {
  GUID guid;
  LCID lcid;
  SYSKIND syskind;
  WORD wMajorVerNum;
  WORD wMinorVerNum;
  WORD wLibFlags;
} TLIBATTR, *LPTLIBATTR;

typedef enum tagTYPEKIND {
  TKIND_ENUM = 0,
  TKIND_RECORD = 1,
  TKIND_MODULE = 2,
  TKIND_INTERFACE = 3,
  TKIND_DISPATCH = 4,
  TKIND_COCLASS = 5,
  TKIND_ALIAS = 6,
  TKIND_UNION = 7,
  TKIND_MAX = 8
} TYPEKIND;

struct tagARRAYDESC;
// vt selects the union member: lptdesc for VT_PTR and VT_SAFEARRAY, lpadesc for VT_CARRAY,
// hreftype for VT_USERDEFINED. Descriptions nest, so int** is VT_PTR to VT_PTR to VT_INT.
typedef struct tagTYPEDESC {
  union {
    struct tagTYPEDESC* lptdesc;
    struct tagARRAYDESC* lpadesc;
    HREFTYPE hreftype;
  };
  VARTYPE vt;
} TYPEDESC;

typedef struct tagARRAYDESC {
  TYPEDESC tdescElem;
  USHORT cDims;
  SAFEARRAYBOUND rgbounds[1];
} ARRAYDESC;

typedef struct tagPARAMDESCEX {
  ULONG cBytes;
  VARIANTARG varDefaultValue;
} PARAMDESCEX, *LPPARAMDESCEX;

// pparamdescex is meaningful only when wParamFlags has PARAMFLAG_FHASDEFAULT.
typedef struct tagPARAMDESC {
  LPPARAMDESCEX pparamdescex;
  USHORT wParamFlags;
} PARAMDESC, *LPPARAMDESC;

#define PARAMFLAG_NONE 0x00
#define PARAMFLAG_FIN 0x01
#define PARAMFLAG_FOUT 0x02
#define PARAMFLAG_FLCID 0x04
#define PARAMFLAG_FRETVAL 0x08
#define PARAMFLAG_FOPT 0x10
#define PARAMFLAG_FHASDEFAULT 0x20
#define PARAMFLAG_FHASCUSTDATA 0x40

typedef struct tagIDLDESC {
  ULONG_PTR dwReserved;
  USHORT wIDLFlags;
} IDLDESC, *LPIDLDESC;

#define IDLFLAG_NONE PARAMFLAG_NONE
#define IDLFLAG_FIN PARAMFLAG_FIN
#define IDLFLAG_FOUT PARAMFLAG_FOUT
#define IDLFLAG_FLCID PARAMFLAG_FLCID
#define IDLFLAG_FRETVAL PARAMFLAG_FRETVAL

// Both union members put a pointer-sized field before their flags, so wIDLFlags and wParamFlags
// share storage, and the IDLFLAG values match the PARAMFLAG ones.
typedef struct tagELEMDESC {
  TYPEDESC tdesc;
  union {
    IDLDESC idldesc;
    PARAMDESC paramdesc;
  };
} ELEMDESC, *LPELEMDESC;

// cFuncs, cVars and cImplTypes bound the zero-based indexes for GetFuncDesc, GetVarDesc and
// GetRefTypeOfImplType. tdescAlias applies to TKIND_ALIAS alone.
typedef struct tagTYPEATTR {
  GUID guid;
  LCID lcid;
  DWORD dwReserved;
  MEMBERID memidConstructor;
  MEMBERID memidDestructor;
  LPOLESTR lpstrSchema;
  ULONG cbSizeInstance;
  TYPEKIND typekind;
  WORD cFuncs;
  WORD cVars;
  WORD cImplTypes;
  WORD cbSizeVft;
  WORD cbAlignment;
  WORD wTypeFlags;
  WORD wMajorVerNum;
  WORD wMinorVerNum;
  TYPEDESC tdescAlias;
  IDLDESC idldescType;
} TYPEATTR, *LPTYPEATTR;

typedef enum tagFUNCKIND {
  FUNC_VIRTUAL = 0,
  FUNC_PUREVIRTUAL = 1,
  FUNC_NONVIRTUAL = 2,
  FUNC_STATIC = 3,
  FUNC_DISPATCH = 4
} FUNCKIND;

typedef enum tagINVOKEKIND {
  INVOKE_FUNC = 1,
  INVOKE_PROPERTYGET = 2,
  INVOKE_PROPERTYPUT = 4,
  INVOKE_PROPERTYPUTREF = 8
} INVOKEKIND;

// A property's get and put share one memid, so a lookup needs invkind as well. oVft is a byte
// offset: the fourth v-table slot is 3 * 8 = 24 on 64-bit.
typedef struct tagFUNCDESC {
  MEMBERID memid;
  SCODE* lprgscode;
  ELEMDESC* lprgelemdescParam;
  FUNCKIND funckind;
  INVOKEKIND invkind;
  CALLCONV callconv;
  SHORT cParams;
  SHORT cParamsOpt;
  SHORT oVft;
  SHORT cScodes;
  ELEMDESC elemdescFunc;
  WORD wFuncFlags;
} FUNCDESC, *LPFUNCDESC;

typedef enum tagVARKIND { VAR_PERINSTANCE = 0, VAR_STATIC = 1, VAR_CONST = 2, VAR_DISPATCH = 3 } VARKIND;

// varkind selects the union member: oInst is a field's offset for VAR_PERINSTANCE, lpvarValue the
// constant for VAR_CONST.
typedef struct tagVARDESC {
  MEMBERID memid;
  LPOLESTR lpstrSchema;
  union {
    ULONG oInst;
    VARIANT* lpvarValue;
  };
  ELEMDESC elemdescVar;
  WORD wVarFlags;
  VARKIND varkind;
} VARDESC, *LPVARDESC;

typedef enum tagTYPEFLAGS {
  TYPEFLAG_FAPPOBJECT = 0x1,
  TYPEFLAG_FCANCREATE = 0x2,
  TYPEFLAG_FLICENSED = 0x4,
  TYPEFLAG_FPREDECLID = 0x8,
  TYPEFLAG_FHIDDEN = 0x10,
  TYPEFLAG_FCONTROL = 0x20,
  TYPEFLAG_FDUAL = 0x40,
  TYPEFLAG_FNONEXTENSIBLE = 0x80,
  TYPEFLAG_FOLEAUTOMATION = 0x100,
  TYPEFLAG_FRESTRICTED = 0x200,
  TYPEFLAG_FAGGREGATABLE = 0x400,
  TYPEFLAG_FREPLACEABLE = 0x800,
  TYPEFLAG_FDISPATCHABLE = 0x1000,
  TYPEFLAG_FREVERSEBIND = 0x2000,
  TYPEFLAG_FPROXY = 0x4000
} TYPEFLAGS;

typedef enum tagFUNCFLAGS {
  FUNCFLAG_FRESTRICTED = 0x1,
  FUNCFLAG_FSOURCE = 0x2,
  FUNCFLAG_FBINDABLE = 0x4,
  FUNCFLAG_FREQUESTEDIT = 0x8,
  FUNCFLAG_FDISPLAYBIND = 0x10,
  FUNCFLAG_FDEFAULTBIND = 0x20,
  FUNCFLAG_FHIDDEN = 0x40,
  FUNCFLAG_FUSESGETLASTERROR = 0x80,
  FUNCFLAG_FDEFAULTCOLLELEM = 0x100,
  FUNCFLAG_FUIDEFAULT = 0x200,
  FUNCFLAG_FNONBROWSABLE = 0x400,
  FUNCFLAG_FREPLACEABLE = 0x800,
  FUNCFLAG_FIMMEDIATEBIND = 0x1000
} FUNCFLAGS;

typedef enum tagVARFLAGS {
  VARFLAG_FREADONLY = 0x1,
  VARFLAG_FSOURCE = 0x2,
  VARFLAG_FBINDABLE = 0x4,
  VARFLAG_FREQUESTEDIT = 0x8,
  VARFLAG_FDISPLAYBIND = 0x10,
  VARFLAG_FDEFAULTBIND = 0x20,
  VARFLAG_FHIDDEN = 0x40,
  VARFLAG_FRESTRICTED = 0x80,
  VARFLAG_FDEFAULTCOLLELEM = 0x100,
  VARFLAG_FUIDEFAULT = 0x200,
  VARFLAG_FNONBROWSABLE = 0x400,
  VARFLAG_FREPLACEABLE = 0x800,
  VARFLAG_FIMMEDIATEBIND = 0x1000
} VARFLAGS;

// FSOURCE marks an interface the coclass calls rather than implements; with FDEFAULT, 0x1 | 0x2 =
// 0x3, it is the default event interface.
#define IMPLTYPEFLAG_FDEFAULT 0x1
#define IMPLTYPEFLAG_FSOURCE 0x2
#define IMPLTYPEFLAG_FRESTRICTED 0x4
#define IMPLTYPEFLAG_FDEFAULTVTABLE 0x8

typedef enum tagDESCKIND {
  DESCKIND_NONE = 0,
  DESCKIND_FUNCDESC = 1,
  DESCKIND_VARDESC = 2,
  DESCKIND_TYPECOMP = 3,
  DESCKIND_IMPLICITAPPOBJ = 4,
  DESCKIND_MAX = 5
} DESCKIND;

MIDL_INTERFACE("00020401-0000-0000-C000-000000000046")
ITypeInfo : public IUnknown {
  STDMETHOD(GetTypeAttr)(TYPEATTR * *ppTypeAttr) PURE;
  STDMETHOD(GetTypeComp)(ITypeComp * *ppTComp) PURE;
  STDMETHOD(GetFuncDesc)(UINT index, FUNCDESC * *ppFuncDesc) PURE;
  STDMETHOD(GetVarDesc)(UINT index, VARDESC * *ppVarDesc) PURE;
  STDMETHOD(GetNames)(MEMBERID memid, BSTR * rgBstrNames, UINT cMaxNames, UINT * pcNames) PURE;
  STDMETHOD(GetRefTypeOfImplType)(UINT index, HREFTYPE * pRefType) PURE;
  STDMETHOD(GetImplTypeFlags)(UINT index, INT * pImplTypeFlags) PURE;
  STDMETHOD(GetIDsOfNames)(LPOLESTR * rgszNames, UINT cNames, MEMBERID * pMemId) PURE;
  STDMETHOD(Invoke)(PVOID pvInstance, MEMBERID memid, WORD wFlags, DISPPARAMS * pDispParams, VARIANT * pVarResult,
                    EXCEPINFO * pExcepInfo, UINT * puArgErr) PURE;
  STDMETHOD(GetDocumentation)(MEMBERID memid, BSTR * pBstrName, BSTR * pBstrDocString, DWORD * pdwHelpContext,
                              BSTR * pBstrHelpFile) PURE;
  STDMETHOD(GetDllEntry)(MEMBERID memid, INVOKEKIND invKind, BSTR * pBstrDllName, BSTR * pBstrName, WORD * pwOrdinal)
      PURE;
  STDMETHOD(GetRefTypeInfo)(HREFTYPE hRefType, ITypeInfo * *ppTInfo) PURE;
  STDMETHOD(AddressOfMember)(MEMBERID memid, INVOKEKIND invKind, PVOID * ppv) PURE;
  STDMETHOD(CreateInstance)(IUnknown * pUnkOuter, REFIID riid, PVOID * ppvObj) PURE;
  STDMETHOD(GetMops)(MEMBERID memid, BSTR * pBstrMops) PURE;
  STDMETHOD(GetContainingTypeLib)(ITypeLib * *ppTLib, UINT * pIndex) PURE;
  STDMETHOD_(void, ReleaseTypeAttr)(TYPEATTR * pTypeAttr) PURE;
  STDMETHOD_(void, ReleaseFuncDesc)(FUNCDESC * pFuncDesc) PURE;
  STDMETHOD_(void, ReleaseVarDesc)(VARDESC * pVarDesc) PURE;
};

MIDL_INTERFACE("00020402-0000-0000-C000-000000000046")
ITypeLib : public IUnknown {
  STDMETHOD_(UINT, GetTypeInfoCount)() PURE;
  STDMETHOD(GetTypeInfo)(UINT index, ITypeInfo * *ppTInfo) PURE;
  STDMETHOD(GetTypeInfoType)(UINT index, TYPEKIND * pTKind) PURE;
  STDMETHOD(GetTypeInfoOfGuid)(REFGUID guid, ITypeInfo * *ppTinfo) PURE;
  STDMETHOD(GetLibAttr)(TLIBATTR * *ppTLibAttr) PURE;
  STDMETHOD(GetTypeComp)(ITypeComp * *ppTComp) PURE;
  STDMETHOD(GetDocumentation)(INT index, BSTR * pBstrName, BSTR * pBstrDocString, DWORD * pdwHelpContext,
                              BSTR * pBstrHelpFile) PURE;
  STDMETHOD(IsName)(LPOLESTR szNameBuf, ULONG lHashVal, BOOL * pfName) PURE;
  STDMETHOD(FindName)(LPOLESTR szNameBuf, ULONG lHashVal, ITypeInfo * *ppTInfo, MEMBERID * rgMemId, USHORT * pcFound)
      PURE;
  STDMETHOD_(void, ReleaseTLibAttr)(TLIBATTR * pTLibAttr) PURE;
};
