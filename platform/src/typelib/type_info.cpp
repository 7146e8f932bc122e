#include "type_lib.h"

#include "../guarded_call.h"
#include "descriptions.h"
#include "invoke_table.h"
#include "msft_format.h"
#include "name_match.h"

#include <cstring>

namespace quenbrook::typelib {

// The block behind one descriptor handed out, of which one of the three structures is used.
// storage holds what the descriptor points to, so both must live and die together.
struct TypeInfo::Issued {
  DescriptionStorage storage;
  TYPEATTR attr{};
  FUNCDESC func{};
  VARDESC var{};
};

namespace {

BSTR ToBstr(const std::u16string& text) { return SysAllocStringLen(text.data(), UINT(text.size())); }
// Absent text gives a null BSTR, while text that is present but empty gives an allocated empty
// one.
BSTR ToBstr(const std::optional<std::u16string>& text) { return text ? ToBstr(*text) : nullptr; }

// Three slots of IUnknown and four of IDispatch.
constexpr int kIDispatchSlots = 7;

// The size of a v-table entry on the system the file was made for, which may differ from this
// process's pointer size.
UINT FileSlotSize(SYSKIND syskind) { return syskind == SYS_WIN64 ? 8 : 4; }
constexpr int kMaxBaseDepth = 32;

// Lookups that continue in the base interface stop at kMaxBaseDepth: a damaged file may
// make an interface derive from itself.
thread_local int t_baseDepth = 0;

// Counts one step into a base for as long as it lives, and takes it back on every way out,
// exceptions included.
struct BaseDepthGuard {
  explicit BaseDepthGuard(int& depth) : depth_(depth) { ++depth_; }
  ~BaseDepthGuard() { --depth_; }
  int& depth_;
};

// A function as this view presents it: a dispatch view of a dual interface shows the
// [out, retval] parameter as the result and no HRESULT.
struct FuncShape {
  FUNCKIND funckind;
  TypeDescData result;
  std::vector<const ParamData*> params;
};

// The parameters are pointers into f, so the shape must not outlive it. In dispatch form, HRESULT
// get([out, retval] long*) becomes a function that returns long and has no parameters. The same
// function without the retval parameter becomes void.
FuncShape Shape(const FuncData& f, bool dispatchForm) {
  FuncShape shape{f.funckind, f.result, {}};
  for (const ParamData& p : f.params) shape.params.push_back(&p);
  // A function that is already FUNC_DISPATCH is described as its caller sees it, so it needs no
  // change.
  if (!dispatchForm || f.funckind == FUNC_DISPATCH) return shape;
  shape.funckind = FUNC_DISPATCH;
  const ParamData* last = shape.params.empty() ? nullptr : shape.params.back();
  // Only the last parameter can be the result. It must be a pointer with a known target, because
  // the target's type becomes the result type.
  if (last && (last->flags & PARAMFLAG_FRETVAL) && last->type.vt == VT_PTR && !last->type.inner.empty()) {
    shape.result = last->type.inner.front();
    shape.params.pop_back();
  } else if (shape.result.vt == VT_HRESULT) {
    shape.result = TypeDescData{};
    shape.result.vt = VT_VOID;
  }
  return shape;
}

}  // namespace

TypeInfo::TypeInfo(TypeLib* lib, UINT index, bool interfaceView)
    : lib_(lib), index_(index), interfaceView_(interfaceView) {}

// This view owns the table. The pointer may still be null, which delete accepts.
TypeInfo::~TypeInfo() { delete invokeTable_.load(std::memory_order_acquire); }

// index_ is not checked here, so a view must be created with a valid index into the library's
// types.
const TypeInfoData& TypeInfo::Data() const { return lib_->Data().types[index_]; }

// The interface view of a dual type reports TKIND_INTERFACE although its data says TKIND_DISPATCH.
// Code that cares how the type is presented must ask Kind(), not Data().kind.
TYPEKIND TypeInfo::Kind() const { return interfaceView_ ? TKIND_INTERFACE : Data().kind; }

bool TypeInfo::DispatchForm() const { return Kind() == TKIND_DISPATCH; }

bool TypeInfo::DualDispatchView() const {
  return !interfaceView_ && Data().kind == TKIND_DISPATCH && (Data().flags & TYPEFLAG_FDUAL);
}

// The number of functions that come from base interfaces and are listed ahead of the type's own.
// With 9 v-table slots and 2 functions it is 7: indexes 0 to 6 are inherited, 7 and 8 are the
// type's own. Other views, and a slot count below the function count, give 0.
UINT TypeInfo::InheritedCount() const {
  if (!DualDispatchView()) return 0;
  int inherited = Data().vtableSlots - int(Data().funcs.size());
  return inherited > 0 ? UINT(inherited) : 0;
}

STDMETHODIMP TypeInfo::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_ITypeInfo) {
    *ppv = static_cast<ITypeInfo*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

// Each reference is taken on the library too, so the data behind Data() lives as long as somebody
// holds a view.
STDMETHODIMP_(ULONG) TypeInfo::AddRef() {
  lib_->AddRef();
  return ++refs_;
}

STDMETHODIMP_(ULONG) TypeInfo::Release() {
  // The count is kept in a local because the object may no longer exist once the library is
  // released.
  ULONG refs = --refs_;
  lib_->Release();  // may destroy this view with its library
  return refs;
}

STDMETHODIMP TypeInfo::GetTypeAttr(TYPEATTR** ppTypeAttr) {
  if (!ppTypeAttr) return E_INVALIDARG;
  *ppTypeAttr = nullptr;
  return platform::GuardedCall(
      [&] {
        const TypeInfoData& type = Data();
        auto issued = std::make_unique<Issued>();
        TYPEATTR& a = issued->attr;
        a.guid = type.guid;
        a.lcid = lib_->Data().lcid;
        a.memidConstructor = MEMBERID_NIL;
        a.memidDestructor = MEMBERID_NIL;
        a.typekind = Kind();
        // An instance of an interface is seen through a pointer, so its size and alignment are
        // those of a pointer here. Other kinds report the figures from the file.
        bool pointerSized = a.typekind == TKIND_INTERFACE || a.typekind == TKIND_DISPATCH;
        a.cbSizeInstance = pointerSized ? ULONG(sizeof(void*)) : type.sizeInstance;
        a.cbAlignment = pointerSized ? WORD(alignof(void*)) : type.alignment;
        // Must agree with GetFuncDesc, which accepts indexes for the inherited functions as well.
        a.cFuncs = WORD(type.funcs.size() + InheritedCount());
        a.cVars = WORD(type.vars.size());
        a.cImplTypes = WORD(type.impls.size());
        // A dispatch view is called through IDispatch's v-table, in this machine's pointers. A
        // v-table interface answers its size as the file gives it, in the pointers of the
        // file's system (4 bytes for SYS_WIN32), as 64-bit runtimes do for such files.
        a.cbSizeVft = WORD(a.typekind == TKIND_DISPATCH ? kIDispatchSlots * sizeof(void*)
                                                        : type.vtableSlots * FileSlotSize(lib_->Data().syskind));
        // The dispatch view of a dual interface is not itself a v-table interface.
        a.wTypeFlags = DualDispatchView() ? WORD(type.flags & ~TYPEFLAG_FOLEAUTOMATION) : type.flags;
        a.wMajorVerNum = type.majorVersion;
        a.wMinorVerNum = type.minorVersion;
        if (type.kind == TKIND_ALIAS) issued->storage.Fill(type.alias, a.tdescAlias);
        // The lock covers only the insertion. Moving the owner leaves the block at its address, so
        // a stays valid, and the caller's pointer is set only after the block has been recorded.
        std::lock_guard lock(mutex_);
        issued_.emplace(&a, std::move(issued));
        *ppTypeAttr = &a;
        return S_OK;
      },
      E_OUTOFMEMORY);
}

STDMETHODIMP TypeInfo::GetTypeComp(ITypeComp** ppTComp) {
  if (ppTComp) *ppTComp = nullptr;
  return E_NOTIMPL;
}

STDMETHODIMP TypeInfo::GetFuncDesc(UINT index, FUNCDESC** ppFuncDesc) {
  if (!ppFuncDesc) return E_INVALIDARG;
  *ppFuncDesc = nullptr;
  const TypeInfoData& type = Data();
  // Inherited functions take the first indexes. What remains after the subtraction is an index
  // into the type's own functions.
  UINT inherited = InheritedCount();
  if (index < inherited) return InheritedFuncDesc(index, ppFuncDesc);
  index -= inherited;
  if (index >= type.funcs.size()) return TYPE_E_ELEMENTNOTFOUND;
  return platform::GuardedCall(
      [&] {
        const FuncData& f = type.funcs[index];
        FuncShape shape = Shape(f, DispatchForm());
        auto issued = std::make_unique<Issued>();
        FUNCDESC& d = issued->func;
        d.memid = f.memid;
        d.funckind = shape.funckind;
        d.invkind = f.invkind;
        d.callconv = f.callconv;
        d.cParams = SHORT(shape.params.size());
        d.cParamsOpt = f.paramsOptional;
        // An offset in this process's pointers, whatever system the file was made for: slot 7 is
        // 56 with 8-byte pointers.
        d.oVft = SHORT(f.vtableSlot * int(sizeof(void*)));
        d.wFuncFlags = f.flags;
        issued->storage.Fill(shape.result, d.elemdescFunc.tdesc);
        d.lprgelemdescParam = issued->storage.Params(shape.params.size());
        for (size_t i = 0; i < shape.params.size(); ++i) {
          const ParamData& p = *shape.params[i];
          ELEMDESC& e = d.lprgelemdescParam[i];
          issued->storage.Fill(p.type, e.tdesc);
          e.paramdesc.wParamFlags = p.flags;
          if (p.defaultValue) e.paramdesc.pparamdescex = issued->storage.Default(*p.defaultValue);
        }
        std::lock_guard lock(mutex_);
        issued_.emplace(&d, std::move(issued));
        *ppFuncDesc = &d;
        return S_OK;
      },
      E_OUTOFMEMORY);
}

namespace {

// The unit of cbSizeVft for `itf`'s library: a v-table entry of the file's system.
UINT VftUnit(ITypeInfo* itf) {
  ITypeLib* lib = nullptr;
  // Without a library to ask, this process's pointer size is assumed.
  if (FAILED(itf->GetContainingTypeLib(&lib, nullptr)) || !lib) return UINT(sizeof(void*));
  TLIBATTR* attr = nullptr;
  UINT unit = UINT(sizeof(void*));
  if (SUCCEEDED(lib->GetLibAttr(&attr))) {
    unit = FileSlotSize(attr->syskind);
    lib->ReleaseTLibAttr(attr);
  }
  lib->Release();
  return unit;
}

// The type info and index of the function in v-table slot `slot` of `itf` (AddRef'd).
HRESULT SlotOwner(ITypeInfo* itf, UINT slot, ITypeInfo** owner, UINT* index, int depth = 0) {
  // Bounds the recursion for an interface that derives from itself.
  if (depth > kMaxBaseDepth) return TYPE_E_ELEMENTNOTFOUND;
  TYPEATTR* attr = nullptr;
  HRESULT hr = itf->GetTypeAttr(&attr);
  if (FAILED(hr)) return hr;
  TYPEKIND kind = attr->typekind;
  UINT funcs = attr->cFuncs;
  // The size must be divided by the unit it was written in. Nine slots of a SYS_WIN32 file take 36
  // bytes, and 36 / 4 is 9, while dividing by 8 would give 4.
  UINT slots = attr->cbSizeVft / VftUnit(itf);
  UINT impls = attr->cImplTypes;
  itf->ReleaseTypeAttr(attr);
  if (kind == TKIND_DISPATCH) {
    // A dispatch view of a dual interface already lists what it inherits.
    if (slot >= funcs) return TYPE_E_ELEMENTNOTFOUND;
    itf->AddRef();
    *owner = itf;
    *index = slot;
    return S_OK;
  }
  // Fewer slots than functions would make the unsigned subtraction below wrap around.
  if (kind != TKIND_INTERFACE || slots < funcs) return TYPE_E_ELEMENTNOTFOUND;
  UINT inherited = slots - funcs;
  // The type's own functions fill the last slots. With 9 slots and 2 functions, slot 8 is function
  // 1 here, while slot 3 is looked up as slot 3 of the base.
  if (slot >= inherited) {
    if (slot - inherited >= funcs) return TYPE_E_ELEMENTNOTFOUND;
    itf->AddRef();
    *owner = itf;
    *index = slot - inherited;
    return S_OK;
  }
  HREFTYPE href;
  ITypeInfo* base = nullptr;
  if (impls == 0 || FAILED(itf->GetRefTypeOfImplType(0, &href)) || FAILED(itf->GetRefTypeInfo(href, &base)))
    return TYPE_E_ELEMENTNOTFOUND;
  hr = SlotOwner(base, slot, owner, index, depth + 1);
  // The owner found carries its own reference, so the base can be let go even when it is the
  // owner.
  base->Release();
  return hr;
}

}  // namespace

HRESULT TypeInfo::InheritedFuncDesc(UINT slot, FUNCDESC** ppFuncDesc) {
  // The owner may itself be a dual dispatch view whose GetFuncDesc comes back to this method. The
  // guard makes such a chain run into the limit in Base().
  BaseDepthGuard guard(t_baseDepth);
  ITypeInfo* base = Base();
  if (!base) return TYPE_E_ELEMENTNOTFOUND;
  ITypeInfo* owner = nullptr;
  UINT index = 0;
  HRESULT hr = SlotOwner(base, slot, &owner, &index);
  base->Release();
  if (FAILED(hr)) return hr;
  FUNCDESC* from = nullptr;
  hr = owner->GetFuncDesc(index, &from);
  if (FAILED(hr)) {
    owner->Release();
    return hr;
  }
  // References of a type info of this library keep their handles; others get handles here.
  ITypeLib* ownerLib = nullptr;
  bool sameLibrary = SUCCEEDED(owner->GetContainingTypeLib(&ownerLib, nullptr)) && ownerLib == lib_;
  if (ownerLib) ownerLib->Release();
  // A type handle means something only in the library that issued it. One from another library is
  // exchanged for a handle that GetRefTypeInfo of this view can resolve.
  auto href = [&](HREFTYPE h) { return sameLibrary ? h : lib_->ForeignHref(owner, h); };
  // The description it was made from goes whether or not it could be made.
  const HRESULT made = platform::GuardedCall(
      [&] {
        auto issued = std::make_unique<Issued>();
        FUNCDESC& d = issued->func;
        d.memid = from->memid;
        d.funckind = FUNC_DISPATCH;
        d.invkind = from->invkind;
        d.callconv = from->callconv;
        d.cParamsOpt = from->cParamsOpt;
        d.oVft = from->oVft;
        d.wFuncFlags = from->wFuncFlags;
        // Applies the same rule as Shape, but to a finished description: a trailing retval
        // parameter becomes the result and drops out of the count, and otherwise an HRESULT
        // becomes void. A source that is already FUNC_DISPATCH is copied unchanged.
        SHORT count = from->cParams;
        const ELEMDESC* last = count > 0 ? &from->lprgelemdescParam[count - 1] : nullptr;
        if (from->funckind != FUNC_DISPATCH && last && (last->paramdesc.wParamFlags & PARAMFLAG_FRETVAL) &&
            last->tdesc.vt == VT_PTR && last->tdesc.lptdesc) {
          issued->storage.Copy(*last->tdesc.lptdesc, d.elemdescFunc.tdesc, href);
          --count;
        } else if (from->funckind != FUNC_DISPATCH && from->elemdescFunc.tdesc.vt == VT_HRESULT) {
          d.elemdescFunc.tdesc.vt = VT_VOID;
        } else {
          issued->storage.Copy(from->elemdescFunc.tdesc, d.elemdescFunc.tdesc, href);
        }
        d.cParams = count;
        d.lprgelemdescParam = issued->storage.Params(size_t(count));
        for (SHORT i = 0; i < count; ++i) {
          const ELEMDESC& p = from->lprgelemdescParam[i];
          ELEMDESC& e = d.lprgelemdescParam[i];
          // The types are copied in depth, because the source description is released below.
          issued->storage.Copy(p.tdesc, e.tdesc, href);
          e.paramdesc.wParamFlags = p.paramdesc.wParamFlags;
          // The pointer to the default value has a meaning only when the flag is set.
          if ((p.paramdesc.wParamFlags & PARAMFLAG_FHASDEFAULT) && p.paramdesc.pparamdescex)
            e.paramdesc.pparamdescex = issued->storage.CopyDefault(p.paramdesc.pparamdescex->varDefaultValue);
        }
        std::lock_guard lock(mutex_);
        issued_.emplace(&d, std::move(issued));
        *ppFuncDesc = &d;
        return S_OK;
      },
      E_OUTOFMEMORY);
  owner->ReleaseFuncDesc(from);
  owner->Release();
  return made;
}

STDMETHODIMP TypeInfo::GetVarDesc(UINT index, VARDESC** ppVarDesc) {
  if (!ppVarDesc) return E_INVALIDARG;
  *ppVarDesc = nullptr;
  const TypeInfoData& type = Data();
  if (index >= type.vars.size()) return TYPE_E_ELEMENTNOTFOUND;
  return platform::GuardedCall(
      [&] {
        const VarData& v = type.vars[index];
        auto issued = std::make_unique<Issued>();
        VARDESC& d = issued->var;
        d.memid = v.memid;
        d.varkind = v.varkind;
        d.wVarFlags = v.flags;
        issued->storage.Fill(v.type, d.elemdescVar.tdesc);
        // lpvarValue and oInst share a union, so varkind decides which one is written and which
        // one a caller may read.
        if (v.varkind == VAR_CONST)
          d.lpvarValue = issued->storage.Value(v.value);
        else
          d.oInst = v.offset;
        std::lock_guard lock(mutex_);
        issued_.emplace(&d, std::move(issued));
        *ppVarDesc = &d;
        return S_OK;
      },
      E_OUTOFMEMORY);
}

STDMETHODIMP_(void) TypeInfo::ReleaseTypeAttr(TYPEATTR* pTypeAttr) {
  // Erasing the entry frees the descriptor together with all that its storage holds. A pointer
  // this view did not issue matches no entry.
  std::lock_guard lock(mutex_);
  issued_.erase(pTypeAttr);
}

STDMETHODIMP_(void) TypeInfo::ReleaseFuncDesc(FUNCDESC* pFuncDesc) {
  std::lock_guard lock(mutex_);
  issued_.erase(pFuncDesc);
}

STDMETHODIMP_(void) TypeInfo::ReleaseVarDesc(VARDESC* pVarDesc) {
  std::lock_guard lock(mutex_);
  issued_.erase(pVarDesc);
}

// Returns the first match. The get and put functions of a property usually share one member id, so
// later ones are not reached this way.
const FuncData* TypeInfo::FindFunc(MEMBERID memid) const {
  for (const FuncData& f : Data().funcs)
    if (f.memid == memid) return &f;
  return nullptr;
}

const VarData* TypeInfo::FindVar(MEMBERID memid) const {
  for (const VarData& v : Data().vars)
    if (v.memid == memid) return &v;
  return nullptr;
}

// Returns the first implemented type with a reference the caller must release. Null stands for no
// base, an unresolvable one or a depth at the limit, and callers treat all three as a member not
// found.
ITypeInfo* TypeInfo::Base() {
  TYPEKIND kind = Kind();
  if ((kind != TKIND_INTERFACE && kind != TKIND_DISPATCH) || Data().impls.empty()) return nullptr;
  if (t_baseDepth >= kMaxBaseDepth) return nullptr;
  ITypeInfo* base = nullptr;
  if (FAILED(GetRefTypeInfo(Data().impls.front().href, &base))) return nullptr;
  return base;
}

HRESULT TypeInfo::InvokeInherited(PVOID pvInstance, MEMBERID memid, WORD wFlags, DISPPARAMS* pDispParams,
                                  VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) {
  ITypeInfo* base = Base();
  if (!base) return DISP_E_MEMBERNOTFOUND;
  HRESULT hr = DISP_E_MEMBERNOTFOUND;
  TYPEATTR* attr = nullptr;
  if (SUCCEEDED(base->GetTypeAttr(&attr))) {
    const bool automationRoot = IsAutomationRoot(*attr);
    base->ReleaseTypeAttr(attr);
    if (!automationRoot) {
      BaseDepthGuard guard(t_baseDepth);
      hr = base->Invoke(pvInstance, memid, wFlags, pDispParams, pVarResult, pExcepInfo, puArgErr);
    }
  }
  base->Release();
  return hr;
}

STDMETHODIMP TypeInfo::GetNames(MEMBERID memid, BSTR* rgBstrNames, UINT cMaxNames, UINT* pcNames) {
  if (!rgBstrNames || !pcNames) return E_INVALIDARG;
  *pcNames = 0;
  std::vector<const std::u16string*> names;
  if (const FuncData* f = FindFunc(memid)) {
    names.push_back(&f->name);
    for (const ParamData* p : Shape(*f, DispatchForm()).params) {
      // Names are returned by position, so the list ends at the first unnamed parameter. Skipping
      // it would attach the later names to the wrong parameters.
      if (!p->name) break;
      names.push_back(&*p->name);
    }
  } else if (const VarData* v = FindVar(memid)) {
    names.push_back(&v->name);
  } else {
    ITypeInfo* base = Base();
    if (!base) return TYPE_E_ELEMENTNOTFOUND;
    // Held during the call into the base, whose own Base() then sees the greater depth.
    BaseDepthGuard guard(t_baseDepth);
    HRESULT hr = base->GetNames(memid, rgBstrNames, cMaxNames, pcNames);
    base->Release();
    return hr;
  }
  // Names beyond cMaxNames are dropped without an error, and *pcNames tells how many were written.
  UINT count = 0;
  for (; count < names.size() && count < cMaxNames; ++count) {
    rgBstrNames[count] = ToBstr(*names[count]);
    if (!rgBstrNames[count]) {
      // The strings already made are freed here, because *pcNames is still 0 and the caller would
      // not know of them.
      for (UINT i = 0; i < count; ++i) SysFreeString(rgBstrNames[i]);
      return E_OUTOFMEMORY;
    }
  }
  *pcNames = count;
  return S_OK;
}

STDMETHODIMP TypeInfo::GetRefTypeOfImplType(UINT index, HREFTYPE* pRefType) {
  if (!pRefType) return E_INVALIDARG;
  const TypeInfoData& type = Data();
  HREFTYPE self = HREFTYPE(index_) * msft::kTypeEntrySize;
  if (index == UINT(-1)) {
    if (!(type.kind == TKIND_DISPATCH && (type.flags & TYPEFLAG_FDUAL))) return TYPE_E_ELEMENTNOTFOUND;
    *pRefType = interfaceView_ ? self : (self | kDualInterfaceViewBit);
    return S_OK;
  }
  if (index >= type.impls.size()) return TYPE_E_ELEMENTNOTFOUND;
  *pRefType = type.impls[index].href;
  // An interface of this library that a dual interface derives from, as the runtime shows
  // it: every dispatch view derives from IDispatch, and the v-table view from the base's
  // v-table view. (The lookups of inherited members follow the file's own reference.)
  if (index == 0 && (type.flags & TYPEFLAG_FDUAL) && type.kind == TKIND_DISPATCH && IsLocalType(*pRefType))
    *pRefType = interfaceView_ ? BaseInterfaceView(*pRefType) : RootOfDispatchChain(*pRefType);
  return S_OK;
}

bool TypeInfo::IsLocalType(HREFTYPE href) { return (href & (kImportedBit | kDualInterfaceViewBit)) == 0; }

HREFTYPE TypeInfo::BaseInterfaceView(HREFTYPE href) const {
  const TypeInfo* base = lib_->View(UINT(href / msft::kTypeEntrySize), false);
  if (!base || base->Data().kind != TKIND_DISPATCH || !(base->Data().flags & TYPEFLAG_FDUAL)) return href;
  return href | kDualInterfaceViewBit;
}

HREFTYPE TypeInfo::RootOfDispatchChain(HREFTYPE href) const {
  HREFTYPE at = href;
  for (int depth = 0; IsLocalType(at); ++depth) {
    const TypeInfo* link = depth < kMaxBaseDepth ? lib_->View(UINT(at / msft::kTypeEntrySize), false) : nullptr;
    if (!link || link->Data().impls.empty()) return href;
    at = link->Data().impls.front().href;
  }
  return at;
}

STDMETHODIMP TypeInfo::GetImplTypeFlags(UINT index, INT* pImplTypeFlags) {
  if (!pImplTypeFlags) return E_INVALIDARG;
  const TypeInfoData& type = Data();
  if (index >= type.impls.size()) return TYPE_E_ELEMENTNOTFOUND;
  *pImplTypeFlags = type.impls[index].flags;
  return S_OK;
}

STDMETHODIMP TypeInfo::GetIDsOfNames(LPOLESTR* rgszNames, UINT cNames, MEMBERID* pMemId) {
  if (!rgszNames || !pMemId) return E_INVALIDARG;
  if (cNames == 0) return S_OK;
  // DISPID_UNKNOWN marks the names not yet resolved. The search below fills only such entries, and
  // the final check looks for any that remain.
  for (UINT i = 0; i < cNames; ++i) pMemId[i] = DISPID_UNKNOWN;
  const TypeInfoData& type = Data();
  bool dispatchForm = DispatchForm();
  // The member, then the parameters of every function of that name.
  bool found = false;
  for (const FuncData& f : type.funcs) {
    if (!SameName(f.name, rgszNames[0])) continue;
    // The first function of that name supplies the member id. Later ones, such as the put beside a
    // get, only add parameter names.
    if (!found) pMemId[0] = f.memid;
    found = true;
    FuncShape shape = Shape(f, dispatchForm);
    for (UINT n = 1; n < cNames; ++n) {
      // The id of a parameter is its position in the shape. In dispatch form the retval parameter
      // is gone from the shape, so its name is not found.
      for (size_t p = 0; p < shape.params.size() && pMemId[n] == DISPID_UNKNOWN; ++p)
        if (shape.params[p]->name && SameName(*shape.params[p]->name, rgszNames[n])) pMemId[n] = MEMBERID(p);
    }
  }
  if (!found) {
    // Variables have no parameters, so a match here with further names ends in DISP_E_UNKNOWNNAME.
    for (const VarData& v : type.vars) {
      if (SameName(v.name, rgszNames[0])) {
        pMemId[0] = v.memid;
        found = true;
        break;
      }
    }
  }
  if (!found) {
    ITypeInfo* base = Base();
    if (!base) return DISP_E_UNKNOWNNAME;
    BaseDepthGuard guard(t_baseDepth);
    // The base gets the whole request, since the parameters belong to whichever type declares the
    // member.
    HRESULT hr = base->GetIDsOfNames(rgszNames, cNames, pMemId);
    base->Release();
    return hr;
  }
  // The ids that were found stay in the array, so the caller can see which names failed.
  for (UINT n = 1; n < cNames; ++n)
    if (pMemId[n] == DISPID_UNKNOWN) return DISP_E_UNKNOWNNAME;
  return S_OK;
}

STDMETHODIMP TypeInfo::GetDocumentation(MEMBERID memid, BSTR* pBstrName, BSTR* pBstrDocString, DWORD* pdwHelpContext,
                                        BSTR* pBstrHelpFile) {
  const std::u16string* name = nullptr;
  const std::optional<std::u16string>* help = nullptr;
  DWORD context = 0;
  const TypeInfoData& type = Data();
  if (memid == MEMBERID_NIL) {
    name = &type.name;
    help = &type.help;
    context = type.helpContext;
  } else if (const FuncData* f = FindFunc(memid)) {
    name = &f->name;
    help = &f->help;
    context = f->helpContext;
  } else if (const VarData* v = FindVar(memid)) {
    name = &v->name;
    help = &v->help;
    context = v->helpContext;
  } else {
    ITypeInfo* base = Base();
    if (!base) return TYPE_E_ELEMENTNOTFOUND;
    BaseDepthGuard guard(t_baseDepth);
    HRESULT hr = base->GetDocumentation(memid, pBstrName, pBstrDocString, pdwHelpContext, pBstrHelpFile);
    base->Release();
    return hr;
  }
  if (pBstrName) *pBstrName = ToBstr(*name);
  if (pBstrDocString) *pBstrDocString = ToBstr(*help);
  if (pdwHelpContext) *pdwHelpContext = context;
  if (pBstrHelpFile) *pBstrHelpFile = ToBstr(lib_->Data().helpFile);
  return S_OK;
}

STDMETHODIMP TypeInfo::GetDllEntry(MEMBERID, INVOKEKIND, BSTR* pBstrDllName, BSTR* pBstrName, WORD* pwOrdinal) {
  if (pBstrDllName) *pBstrDllName = nullptr;
  if (pBstrName) *pBstrName = nullptr;
  if (pwOrdinal) *pwOrdinal = 0;
  return Kind() == TKIND_MODULE ? TYPE_E_ELEMENTNOTFOUND : TYPE_E_BADMODULEKIND;
}

STDMETHODIMP TypeInfo::GetRefTypeInfo(HREFTYPE hRefType, ITypeInfo** ppTInfo) {
  if (!ppTInfo) return E_INVALIDARG;
  *ppTInfo = nullptr;
  // All bits of kForeignBits must be set. This test comes first, so such a handle goes to
  // ResolveForeign even if kImportedBit is set in it.
  if ((hRefType & kForeignBits) == kForeignBits) return lib_->ResolveForeign(hRefType, ppTInfo);
  if (hRefType & kImportedBit) return lib_->ResolveImport(hRefType, ppTInfo);
  bool interfaceView = (hRefType & kDualInterfaceViewBit) != 0;
  HREFTYPE offset = hRefType & ~kDualInterfaceViewBit;
  // A valid handle is a whole multiple of the entry size, and anything else would be rounded down
  // to some other type.
  if (offset % msft::kTypeEntrySize) return TYPE_E_ELEMENTNOTFOUND;
  TypeInfo* view = lib_->View(UINT(offset / msft::kTypeEntrySize), interfaceView);
  if (!view) return TYPE_E_ELEMENTNOTFOUND;
  // The pointer from View carries no reference for the caller, so one is added before it is handed
  // out.
  view->AddRef();
  *ppTInfo = view;
  return S_OK;
}

STDMETHODIMP TypeInfo::AddressOfMember(MEMBERID, INVOKEKIND, PVOID* ppv) {
  if (ppv) *ppv = nullptr;
  return Kind() == TKIND_MODULE ? TYPE_E_ELEMENTNOTFOUND : TYPE_E_BADMODULEKIND;
}

STDMETHODIMP TypeInfo::GetMops(MEMBERID, BSTR* pBstrMops) {
  if (!pBstrMops) return E_INVALIDARG;
  *pBstrMops = nullptr;
  return S_OK;
}

STDMETHODIMP TypeInfo::GetContainingTypeLib(ITypeLib** ppTLib, UINT* pIndex) {
  if (!ppTLib) return E_INVALIDARG;
  // The caller receives a reference of its own on the library, apart from those held through the
  // view.
  lib_->AddRef();
  *ppTLib = lib_;
  if (pIndex) *pIndex = index_;
  return S_OK;
}

}  // namespace quenbrook::typelib
