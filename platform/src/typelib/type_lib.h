// The type library and type info objects over checked type library data.
#pragma once
#include "type_lib_data.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace quenbrook::typelib {

class TypeLib;
struct InvokeTable;

// Whether `attr` describes IUnknown or IDispatch, whose members are never called through
// Invoke: where the walk through an interface's bases ends.
inline bool IsAutomationRoot(const TYPEATTR& attr) {
  return IsEqualGUID(attr.guid, IID_IUnknown) || IsEqualGUID(attr.guid, IID_IDispatch);
}

// One view of a type entry. A dual interface has two: the dispatch view (what the library
// lists) and the v-table interface view; each finds the other through
// GetRefTypeOfImplType(-1). Reference counts are forwarded to the library, which owns every
// view, so a library lives while any of its type infos does.
class TypeInfo final : public ITypeInfo {
 public:
  TypeInfo(TypeLib* lib, UINT index, bool interfaceView);
  ~TypeInfo();

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  STDMETHODIMP GetTypeAttr(TYPEATTR** ppTypeAttr) override;
  STDMETHODIMP GetTypeComp(ITypeComp** ppTComp) override;
  STDMETHODIMP GetFuncDesc(UINT index, FUNCDESC** ppFuncDesc) override;
  STDMETHODIMP GetVarDesc(UINT index, VARDESC** ppVarDesc) override;
  STDMETHODIMP GetNames(MEMBERID memid, BSTR* rgBstrNames, UINT cMaxNames, UINT* pcNames) override;
  STDMETHODIMP GetRefTypeOfImplType(UINT index, HREFTYPE* pRefType) override;
  STDMETHODIMP GetImplTypeFlags(UINT index, INT* pImplTypeFlags) override;
  STDMETHODIMP GetIDsOfNames(LPOLESTR* rgszNames, UINT cNames, MEMBERID* pMemId) override;
  STDMETHODIMP Invoke(PVOID pvInstance, MEMBERID memid, WORD wFlags, DISPPARAMS* pDispParams, VARIANT* pVarResult,
                      EXCEPINFO* pExcepInfo, UINT* puArgErr) override;
  STDMETHODIMP GetDocumentation(MEMBERID memid, BSTR* pBstrName, BSTR* pBstrDocString, DWORD* pdwHelpContext,
                                BSTR* pBstrHelpFile) override;
  STDMETHODIMP GetDllEntry(MEMBERID memid, INVOKEKIND invKind, BSTR* pBstrDllName, BSTR* pBstrName,
                           WORD* pwOrdinal) override;
  STDMETHODIMP GetRefTypeInfo(HREFTYPE hRefType, ITypeInfo** ppTInfo) override;
  STDMETHODIMP AddressOfMember(MEMBERID memid, INVOKEKIND invKind, PVOID* ppv) override;
  STDMETHODIMP CreateInstance(IUnknown* pUnkOuter, REFIID riid, PVOID* ppvObj) override;
  STDMETHODIMP GetMops(MEMBERID memid, BSTR* pBstrMops) override;
  STDMETHODIMP GetContainingTypeLib(ITypeLib** ppTLib, UINT* pIndex) override;
  STDMETHODIMP_(void) ReleaseTypeAttr(TYPEATTR* pTypeAttr) override;
  STDMETHODIMP_(void) ReleaseFuncDesc(FUNCDESC* pFuncDesc) override;
  STDMETHODIMP_(void) ReleaseVarDesc(VARDESC* pVarDesc) override;

  TYPEKIND Kind() const;
  const TypeInfoData& Data() const;

 private:
  struct Issued;
  bool DispatchForm() const;
  // The dispatch view of a dual interface lists the members it inherits first.
  bool DualDispatchView() const;
  UINT InheritedCount() const;
  HRESULT InheritedFuncDesc(UINT index, FUNCDESC** ppFuncDesc);
  ITypeInfo* Base();  // the interface this one derives from, AddRef'd, or null
  // A reference to a type of this library (not an import, not a v-table view).
  static bool IsLocalType(HREFTYPE href);
  // The reference to the v-table view of the dual interface `href` names (else `href`).
  HREFTYPE BaseInterfaceView(HREFTYPE href) const;
  // The first interface outside this library that the chain of bases from `href` reaches
  // (IDispatch for a dual interface); `href` when the chain breaks off.
  HREFTYPE RootOfDispatchChain(HREFTYPE href) const;
  const FuncData* FindFunc(MEMBERID memid) const;
  const VarData* FindVar(MEMBERID memid) const;
  // Invoke's view of the members (invoke.cpp), built on first use and then only read.
  HRESULT InvokeTableOf(const InvokeTable** out);
  // Invoke on an interface (or an interface view) once the call's parameters are checked.
  HRESULT InvokeOnVtable(PVOID pvInstance, MEMBERID memid, WORD wFlags, DISPPARAMS* pDispParams, VARIANT* pVarResult,
                         EXCEPINFO* pExcepInfo, UINT* puArgErr);
  HRESULT BuildInvokeTable(InvokeTable& table);
  // Invoke of a member this interface inherits: in the interface it derives from, when
  // that is not IUnknown or IDispatch, whose members are not called through Invoke.
  HRESULT InvokeInherited(PVOID pvInstance, MEMBERID memid, WORD wFlags, DISPPARAMS* pDispParams, VARIANT* pVarResult,
                          EXCEPINFO* pExcepInfo, UINT* puArgErr);

  TypeLib* lib_;
  UINT index_;
  bool interfaceView_;
  // A dual interface's dispatch view: its interface view, which Invoke calls through (set
  // by the library as it makes both); null otherwise.
  TypeInfo* vtableView_ = nullptr;
  friend class TypeLib;
  std::atomic<ULONG> refs_{0};
  std::mutex mutex_;
  std::map<const void*, std::unique_ptr<Issued>> issued_;
  // Published complete (release) and read without the lock (acquire).
  std::atomic<InvokeTable*> invokeTable_{nullptr};
  std::mutex invokeMutex_;
};

class TypeLib final : public ITypeLib {
 public:
  // A new library with one reference.
  static HRESULT Create(TypeLibData data, TypeLib** out);

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  STDMETHODIMP_(UINT) GetTypeInfoCount() override;
  STDMETHODIMP GetTypeInfo(UINT index, ITypeInfo** ppTInfo) override;
  STDMETHODIMP GetTypeInfoType(UINT index, TYPEKIND* pTKind) override;
  STDMETHODIMP GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** ppTinfo) override;
  STDMETHODIMP GetLibAttr(TLIBATTR** ppTLibAttr) override;
  STDMETHODIMP GetTypeComp(ITypeComp** ppTComp) override;
  STDMETHODIMP GetDocumentation(INT index, BSTR* pBstrName, BSTR* pBstrDocString, DWORD* pdwHelpContext,
                                BSTR* pBstrHelpFile) override;
  STDMETHODIMP IsName(LPOLESTR szNameBuf, ULONG lHashVal, BOOL* pfName) override;
  STDMETHODIMP FindName(LPOLESTR szNameBuf, ULONG lHashVal, ITypeInfo** ppTInfo, MEMBERID* rgMemId,
                        USHORT* pcFound) override;
  STDMETHODIMP_(void) ReleaseTLibAttr(TLIBATTR* pTLibAttr) override;

  const TypeLibData& Data() const { return data_; }
  // The view of type `index`, not AddRef'd; null when there is no such view.
  TypeInfo* View(UINT index, bool interfaceView) const;
  // The type of another library that `href` (an import record) names, AddRef'd.
  HRESULT ResolveImport(HREFTYPE href, ITypeInfo** out);
  // A handle of this library for the type `owner` (another library's type info) names
  // with `href`: how inherited members described elsewhere keep their references.
  HREFTYPE ForeignHref(ITypeInfo* owner, HREFTYPE href);
  HRESULT ResolveForeign(HREFTYPE href, ITypeInfo** out);

 private:
  explicit TypeLib(TypeLibData data);
  ~TypeLib();

  std::atomic<ULONG> refs_{1};
  TypeLibData data_;
  std::vector<std::unique_ptr<TypeInfo>> views_;  // two per type: primary, interface view
  std::mutex mutex_;
  std::vector<ITypeLib*> imported_;  // per import file, loaded when first needed
  std::vector<ITypeInfo*> foreign_;  // held for ForeignHref
  std::map<const TLIBATTR*, std::unique_ptr<TLIBATTR>> attrs_;
};

}  // namespace quenbrook::typelib
