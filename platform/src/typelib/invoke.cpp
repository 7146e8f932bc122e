// ITypeInfo::Invoke over v-table interfaces, and ITypeInfo::CreateInstance for classes.
//
// Each member's parameter types and prepared call are worked out once per type info
// (InvokeTable) and only read afterwards, so that a call allocates nothing beyond the
// coerced copies of its arguments.
#include "../guarded_call.h"
#include "invoke_table.h"
#include "type_lib.h"

#include <objbase.h>
#include <winnls.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

namespace quenbrook::typelib {
namespace {

// Bounds the walk through base interfaces, aliases and pointers, which a circular description
// could otherwise keep going forever.
constexpr int kMaxTypeDepth = 16;
// Members with up to this many parameters are called without any allocation of their own.
constexpr size_t kInlineArguments = 16;

// Holds a type info's attributes for a scope. It takes no reference on `info`, so it must be
// destroyed before `info` is released; the inner blocks in Resolve exist for that. `attr` may be
// read only after `hr` has been found to be a success.
struct TypeAttrOf {
  explicit TypeAttrOf(ITypeInfo* info) : info(info) { hr = info->GetTypeAttr(&attr); }
  ~TypeAttrOf() {
    if (attr) info->ReleaseTypeAttr(attr);
  }
  ITypeInfo* info;
  TYPEATTR* attr = nullptr;
  HRESULT hr;
};

// The interface `info` derives from, AddRef'd; null when it derives from none.
ITypeInfo* BaseOf(ITypeInfo* info) {
  HREFTYPE href = 0;
  ITypeInfo* base = nullptr;
  if (FAILED(info->GetRefTypeOfImplType(0, &href)) || FAILED(info->GetRefTypeInfo(href, &base))) return nullptr;
  return base;
}

// Whether the interface `info` describes is reached through IDispatch.
bool IsDispatchInterface(ITypeInfo* info, int depth = 0) {
  if (depth > kMaxTypeDepth) return false;
  TypeAttrOf a(info);
  if (FAILED(a.hr)) return false;
  if (a.attr->typekind == TKIND_DISPATCH || IsEqualGUID(a.attr->guid, IID_IDispatch) ||
      (a.attr->wTypeFlags & (TYPEFLAG_FDUAL | TYPEFLAG_FDISPATCHABLE)))
    return true;
  if (a.attr->typekind != TKIND_INTERFACE || a.attr->cImplTypes == 0) return false;
  ITypeInfo* base = BaseOf(info);
  if (!base) return false;
  bool result = IsDispatchInterface(base, depth + 1);
  base->Release();
  return result;
}

// The VARTYPE a value of type `t` travels as; `owner` resolves its references.
HRESULT Resolve(ITypeInfo* owner, const TYPEDESC& t, VARTYPE& out, int depth = 0) {
  if (depth > kMaxTypeDepth) return DISP_E_BADVARTYPE;
  switch (t.vt) {
    case VT_USERDEFINED: {
      ITypeInfo* ref = nullptr;
      HRESULT hr = owner->GetRefTypeInfo(t.hreftype, &ref);
      if (FAILED(hr)) return hr;
      {
        TypeAttrOf a(ref);
        hr = a.hr;
        if (SUCCEEDED(hr)) {
          if (a.attr->typekind == TKIND_ENUM)
            out = VT_I4;
          else if (a.attr->typekind == TKIND_ALIAS)
            hr = Resolve(ref, a.attr->tdescAlias, out, depth + 1);
          else
            hr = DISP_E_BADVARTYPE;  // records, and interfaces by value
        }
      }
      ref->Release();
      return hr;
    }
    case VT_PTR: {
      if (!t.lptdesc) return DISP_E_BADVARTYPE;
      const TYPEDESC& inner = *t.lptdesc;
      if (inner.vt == VT_USERDEFINED) {
        ITypeInfo* ref = nullptr;
        HRESULT hr = owner->GetRefTypeInfo(inner.hreftype, &ref);
        if (FAILED(hr)) return hr;
        TYPEKIND kind = TKIND_MAX;
        {
          TypeAttrOf a(ref);
          if (SUCCEEDED(a.hr)) kind = a.attr->typekind;
        }
        bool object = kind == TKIND_INTERFACE || kind == TKIND_DISPATCH || kind == TKIND_COCLASS;
        if (object) out = IsDispatchInterface(ref) ? VT_DISPATCH : VT_UNKNOWN;
        ref->Release();
        if (object) return S_OK;
      }
      VARTYPE pointee = VT_EMPTY;
      HRESULT hr = Resolve(owner, inner, pointee, depth + 1);
      if (FAILED(hr)) return hr;
      if (pointee & VT_BYREF) return DISP_E_BADVARTYPE;
      out = VARTYPE(pointee | VT_BYREF);
      return S_OK;
    }
    case VT_SAFEARRAY: {
      if (!t.lptdesc) return DISP_E_BADVARTYPE;
      VARTYPE element = VT_EMPTY;
      HRESULT hr = Resolve(owner, *t.lptdesc, element, depth + 1);
      if (FAILED(hr)) return hr;
      if (element & (VT_BYREF | VT_ARRAY)) return DISP_E_BADVARTYPE;
      out = VARTYPE(element | VT_ARRAY);
      return S_OK;
    }
    case VT_CARRAY: return DISP_E_BADVARTYPE;
    default: out = t.vt; return S_OK;
  }
}

// How many bytes of the caller's VARIANT make the register a parameter travels in, when the
// value is held there as the register takes it: 0 for the rest (narrow integers, which the
// callee takes widened; floating point; VT_ERROR, which stands in for a missing argument; a
// VARIANT by value).
unsigned char RegisterWidth(VARTYPE vt) {
  if (vt & (VT_BYREF | VT_ARRAY)) return 8;
  switch (vt) {
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT: return 4;
    case VT_I8:
    case VT_UI8:
    case VT_BSTR:
    case VT_DISPATCH:
    case VT_UNKNOWN: return 8;
    default: return 0;
  }
}

bool IsPut(const InvokeMember& m) { return (m.invkind & (INVOKE_PROPERTYPUT | INVOKE_PROPERTYPUTREF)) != 0; }

// One member from its description; `m.unusable` says when it cannot be called.
HRESULT DescribeMember(ITypeInfo* owner, const FUNCDESC& f, InvokeMember& m) {
  m.memid = f.memid;
  m.invkind = f.invkind;
  m.oVft = ULONG_PTR(USHORT(f.oVft));
  SHORT count = f.cParams;
  const ELEMDESC* last = count > 0 ? &f.lprgelemdescParam[count - 1] : nullptr;
  bool hasRetval = last && (last->paramdesc.wParamFlags & PARAMFLAG_FRETVAL);
  if (hasRetval) --count;
  std::vector<VARTYPE> types;
  types.reserve(size_t(count) + 1);
  m.params.resize(size_t(count));
  for (SHORT i = 0; i < count && SUCCEEDED(m.unusable); ++i) {
    const ELEMDESC& e = f.lprgelemdescParam[i];
    InvokeParam& p = m.params[size_t(i)];
    HRESULT hr = Resolve(owner, e.tdesc, p.vt);
    if (hr == E_OUTOFMEMORY) return hr;
    if (FAILED(hr)) {
      m.unusable = hr;
      break;
    }
    USHORT flags = e.paramdesc.wParamFlags;
    p.optional = (flags & (PARAMFLAG_FOPT | PARAMFLAG_FHASDEFAULT)) != 0;
    if ((flags & PARAMFLAG_FHASDEFAULT) && e.paramdesc.pparamdescex) {
      VariantInit(&p.defaultValue);
      const VARIANT& given = e.paramdesc.pparamdescex->varDefaultValue;
      hr = p.vt == VT_VARIANT ? VariantCopy(&p.defaultValue, &given)
                              : VariantChangeType(&p.defaultValue, &given, 0, p.vt);
      if (hr == E_OUTOFMEMORY) return hr;
      p.hasDefault = SUCCEEDED(hr);
    }
    p.registerWidth = RegisterWidth(p.vt);
    types.push_back(p.vt);
  }
  if (FAILED(m.unusable)) return S_OK;
  // The leading parameters a caller must give: a put's new value comes as a named argument.
  size_t positional = m.params.size() - (IsPut(m) && !m.params.empty() ? 1 : 0);
  for (size_t i = 0; i < positional; ++i)
    if (!m.params[i].optional) m.required = UINT(i + 1);
  if (hasRetval) {
    VARTYPE pointer = VT_EMPTY;
    HRESULT hr = Resolve(owner, last->tdesc, pointer);
    if (hr == E_OUTOFMEMORY) return hr;
    if (FAILED(hr) || !(pointer & VT_BYREF)) {
      m.unusable = FAILED(hr) ? hr : DISP_E_BADVARTYPE;
      return S_OK;
    }
    m.retval = VARTYPE(pointer & ~VT_BYREF);
    types.push_back(pointer);
  }
  const TYPEDESC& result = f.elemdescFunc.tdesc;
  if (result.vt == VT_HRESULT || result.vt == VT_VOID) {
    m.returns = result.vt;
  } else {
    HRESULT hr = Resolve(owner, result, m.returns);
    if (hr == E_OUTOFMEMORY) return hr;
    if (FAILED(hr)) {
      m.unusable = hr;
      return S_OK;
    }
  }
  HRESULT hr = m.call.Prepare(true, f.callconv, m.returns, UINT(types.size()), types.data());
  if (hr == E_OUTOFMEMORY) return hr;
  if (FAILED(hr)) m.unusable = hr;
  m.direct = SUCCEEDED(hr) && m.call.InRegisters() && !IsPut(m) && m.returns == VT_HRESULT &&
             m.oVft % sizeof(void*) == 0 && m.required == m.params.size() &&
             std::all_of(m.params.begin(), m.params.end(), [](const InvokeParam& p) { return p.registerWidth != 0; });
  return S_OK;
}

// EXCEPINFO from the calling thread's error record, which it takes.
void FillException(EXCEPINFO* info, HRESULT status) {
  if (!info) return;
  // Cleared first, so that the strings are null and the help context is 0 when there is no error
  // record.
  std::memset(info, 0, sizeof *info);
  info->scode = status;
  IErrorInfo* record = nullptr;
  if (GetErrorInfo(0, &record) != S_OK || !record) return;
  record->GetSource(&info->bstrSource);
  record->GetDescription(&info->bstrDescription);
  record->GetHelpFile(&info->bstrHelpFile);
  record->GetHelpContext(&info->dwHelpContext);
  record->Release();
}

// The argument storage of one call: on the caller's stack for the usual members, so that
// such a call allocates nothing unless an argument must be coerced to a string or object.
class CallArguments {
 public:
  CallArguments() = default;
  CallArguments(const CallArguments&) = delete;
  CallArguments& operator=(const CallArguments&) = delete;
  ~CallArguments() {
    for (size_t i = 0; i < count_; ++i) VariantClear(&Copy(i));
  }
  // Room for `count` copies (and the pointers with the result's); false when memory ran out.
  bool Reserve(size_t count) {
    if (count > kInlineArguments) {
      heapCopies_.reset(new (std::nothrow) VARIANT[count]);
      heapPointers_.reset(new (std::nothrow) VARIANTARG*[count + 1]);
      if (!heapCopies_ || !heapPointers_) return false;
    }
    count_ = count;
    for (size_t i = 0; i < count_; ++i) Copy(i).vt = VT_EMPTY;
    return true;
  }
  VARIANT& Copy(size_t i) { return heapCopies_ ? heapCopies_[i] : inlineCopies_[i]; }
  VARIANTARG** Pointers() { return heapPointers_ ? heapPointers_.get() : inlinePointers_; }
  // Clears the copies now, before the caller's result is handed on.
  void Clear() {
    for (size_t i = 0; i < count_; ++i) VariantClear(&Copy(i));
    count_ = 0;
  }

 private:
  size_t count_ = 0;
  VARIANT inlineCopies_[kInlineArguments];
  VARIANTARG* inlinePointers_[kInlineArguments + 1];
  std::unique_ptr<VARIANT[]> heapCopies_;
  std::unique_ptr<VARIANTARG*[]> heapPointers_;
};

// Moves a result to the caller's VARIANT by the width of its value: one wide copy would
// wait for the callee's narrower stores to it to complete.
void HandOver(const VARIANT& from, VARIANT& to) {
  switch (from.vt) {
    case VT_I1:
    case VT_UI1:
      to.llVal = 0;
      to.bVal = from.bVal;
      break;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
      to.llVal = 0;
      to.uiVal = from.uiVal;
      break;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_ERROR:
    case VT_R4:
      to.llVal = 0;
      to.ulVal = from.ulVal;
      break;
    case VT_I8:
    case VT_UI8:
    case VT_R8:
    case VT_DATE:
    case VT_CY:
    case VT_BSTR:
    case VT_DISPATCH:
    case VT_UNKNOWN: to.llVal = from.llVal; break;
    default: std::memcpy(&to, &from, sizeof to); return;
  }
  to.wReserved1 = to.wReserved2 = to.wReserved3 = 0;
  to.vt = from.vt;
}

// What the caller gets once the member has returned `status`, with its [out, retval] value
// in `result` (of the member's retval type, whose vt a v-table callee does not set).
HRESULT Answer(const InvokeMember& m, HRESULT status, VARIANT& result, VARIANT* pVarResult, EXCEPINFO* pExcepInfo) {
  if (m.retval != VT_EMPTY && m.retval != VT_VARIANT) result.vt = m.retval;
  if (FAILED(status)) {
    VariantClear(&result);
    FillException(pExcepInfo, status);
    return DISP_E_EXCEPTION;
  }
  if (pVarResult)
    HandOver(result, *pVarResult);
  else
    VariantClear(&result);
  return S_OK;
}

// Where the [out, retval] points the callee: the value area, or the whole
// VARIANT for a VARIANT.
void* RetvalTarget(const InvokeMember& m, VARIANT& result) {
  return m.retval == VT_VARIANT ? static_cast<void*>(&result) : static_cast<void*>(&result.llVal);
}

// The call of a `direct` member whose arguments, all positional, already have the types of
// its parameters: they go to the registers as they are, without copies. False (and nothing
// done) when some argument needs the general path.
bool InvokeDirectly(const InvokeMember& m, void* instance, const DISPPARAMS& dp, VARIANT* pVarResult,
                    EXCEPINFO* pExcepInfo, HRESULT& answer) {
  const size_t count = m.params.size();
  if (dp.cNamedArgs != 0 || dp.cArgs != count) return false;
  uint64_t registers[5] = {};
  for (size_t i = 0; i < count; ++i) {
    const VARIANT& given = dp.rgvarg[count - 1 - i];
    const InvokeParam& p = m.params[i];
    if (given.vt != p.vt) return false;
    registers[i] = p.registerWidth == 8 ? given.ullVal : given.ulVal;
  }
  VARIANT result;
  std::memset(&result, 0, sizeof result);
  if (m.retval != VT_EMPTY) registers[count] = reinterpret_cast<uintptr_t>(RetvalTarget(m, result));
  uint64_t returned = 0;
  const HRESULT hr = m.call.CallInRegisters(instance, m.oVft, registers, returned);
  answer = FAILED(hr) ? hr : Answer(m, HRESULT(uint32_t(returned)), result, pVarResult, pExcepInfo);
  return true;
}

HRESULT InvokeMemberOf(const InvokeMember& m, void* instance, const DISPPARAMS& dp, VARIANT* pVarResult,
                       EXCEPINFO* pExcepInfo, UINT* puArgErr) {
  if (FAILED(m.unusable)) return m.unusable;
  if (HRESULT answer; m.direct && InvokeDirectly(m, instance, dp, pVarResult, pExcepInfo, answer)) return answer;
  const bool put = IsPut(m);
  for (UINT j = 0; j < dp.cNamedArgs; ++j)
    if (!put || dp.rgdispidNamedArgs[j] != DISPID_PROPERTYPUT || j > 0) return DISP_E_NONAMEDARGS;
  if (put && dp.cNamedArgs == 0) return DISP_E_PARAMNOTFOUND;
  const size_t count = m.params.size();
  if (put && count == 0) return DISP_E_BADPARAMCOUNT;
  const UINT positional = dp.cArgs - dp.cNamedArgs;
  const size_t slots = count - (put ? 1 : 0);
  if (positional > slots || positional < m.required) return DISP_E_BADPARAMCOUNT;

  CallArguments arguments;
  if (!arguments.Reserve(count)) return E_OUTOFMEMORY;
  VARIANTARG** pointers = arguments.Pointers();
  for (size_t i = 0; i < count; ++i) {
    const InvokeParam& p = m.params[i];
    VARIANTARG* given = nullptr;
    UINT index = 0;
    if (put && i == count - 1) {
      given = &dp.rgvarg[0];
    } else if (i < positional) {
      index = UINT(dp.cArgs - 1 - i);
      given = &dp.rgvarg[index];
    }
    VARIANT& copy = arguments.Copy(i);
    if (!given || (given->vt == VT_ERROR && given->scode == DISP_E_PARAMNOTFOUND)) {
      if (p.hasDefault) {
        pointers[i] = const_cast<VARIANT*>(&p.defaultValue);
      } else if (p.optional && p.vt == VT_VARIANT) {
        copy.vt = VT_ERROR;
        copy.scode = DISP_E_PARAMNOTFOUND;
        pointers[i] = &copy;
      } else {
        if (given && puArgErr) *puArgErr = index;
        return DISP_E_PARAMNOTOPTIONAL;
      }
      continue;
    }
    HRESULT hr = S_OK;
    if (p.vt == VT_VARIANT) {
      if (given->vt & VT_BYREF) {
        hr = VariantCopyInd(&copy, given);
        pointers[i] = &copy;
      } else {
        pointers[i] = given;
      }
    } else if (given->vt == p.vt) {
      pointers[i] = given;
    } else if (p.vt & VT_BYREF) {
      hr = DISP_E_TYPEMISMATCH;
    } else {
      hr = VariantChangeType(&copy, given, 0, p.vt);
      pointers[i] = &copy;
    }
    if (FAILED(hr)) {
      if (puArgErr) *puArgErr = index;
      return hr;
    }
  }

  VARIANT result;
  std::memset(&result, 0, sizeof result);
  VARIANT resultReference;
  resultReference.vt = VT_EMPTY;
  if (m.retval != VT_EMPTY) {
    resultReference.vt = VARTYPE(m.retval | VT_BYREF);
    resultReference.byref = RetvalTarget(m, result);
    pointers[count] = &resultReference;
  }
  VARIANT returned;
  returned.vt = VT_EMPTY;
  HRESULT hr = m.call.Call(instance, m.oVft, pointers, &returned);
  arguments.Clear();  // the coerced copies, not the caller's arguments
  if (FAILED(hr)) return hr;
  if (m.retval == VT_EMPTY && m.returns != VT_HRESULT && m.returns != VT_VOID) result = returned;
  return Answer(m, m.returns == VT_HRESULT ? HRESULT(returned.lVal) : S_OK, result, pVarResult, pExcepInfo);
}

// The members `info` declares itself, appended to `table`.
HRESULT AddDeclaredMembers(ITypeInfo* info, InvokeTable& table) {
  UINT funcs = 0;
  {
    TypeAttrOf a(info);
    if (FAILED(a.hr)) return a.hr;
    funcs = a.attr->cFuncs;
  }
  return platform::GuardedCall(
      [&] {
        table.members.reserve(table.members.size() + funcs);
        for (UINT i = 0; i < funcs; ++i) {
          FUNCDESC* f = nullptr;
          HRESULT hr = info->GetFuncDesc(i, &f);
          if (hr == E_OUTOFMEMORY) return hr;
          if (FAILED(hr)) continue;
          table.members.emplace_back();
          hr = DescribeMember(info, *f, table.members.back());
          info->ReleaseFuncDesc(f);
          if (FAILED(hr)) return hr;
        }
        return S_OK;
      },
      E_OUTOFMEMORY);
}

}  // namespace

// The members declared here, then those of the bases (a derived interface's v-table begins
// with its base's, so the same instance answers them), up to IUnknown or IDispatch. A base
// that is no plain interface ends the table short: calls it does not answer go to the base.
HRESULT TypeInfo::BuildInvokeTable(InvokeTable& table) {
  HRESULT hr = AddDeclaredMembers(this, table);
  if (FAILED(hr)) return hr;
  ITypeInfo* base = BaseOf(this);
  for (int depth = 0; base && depth < kMaxTypeDepth; ++depth) {
    bool plain = false, root = false;
    {
      TypeAttrOf a(base);
      if (SUCCEEDED(a.hr)) {
        root = IsAutomationRoot(*a.attr);
        plain = a.attr->typekind == TKIND_INTERFACE;
      }
    }
    if (root) {
      table.basesIncluded = true;
      break;
    }
    if (!plain) break;
    hr = AddDeclaredMembers(base, table);
    if (hr == E_OUTOFMEMORY) break;  // nothing kept: the next call tries again
    if (FAILED(hr)) {
      hr = S_OK;  // a base that cannot be read answers for itself, as it would without the table
      break;
    }
    ITypeInfo* next = BaseOf(base);
    base->Release();
    base = next;
    if (!base) table.basesIncluded = true;
  }
  if (base) base->Release();
  if (FAILED(hr)) return hr;
  return platform::GuardedCall(
      [&] {
        table.byMemid.reserve(table.members.size());
        for (size_t i = 0; i < table.members.size(); ++i)
          table.byMemid.push_back({table.members[i].memid, WORD(table.members[i].invkind), UINT(i)});
        std::stable_sort(table.byMemid.begin(), table.byMemid.end(),
                         [](const auto& a, const auto& b) { return a.memid < b.memid; });
        MEMBERID dense = 0;
        for (const InvokeTable::Entry& e : table.byMemid)
          if (e.memid >= 0 && e.memid < InvokeTable::kDenseMemids) dense = std::max(dense, e.memid + 1);
        table.firstOfMemid.assign(size_t(dense), -1);
        for (size_t i = table.byMemid.size(); i-- > 0;) {
          const MEMBERID id = table.byMemid[i].memid;
          if (id >= 0 && id < dense) table.firstOfMemid[size_t(id)] = int(i);
        }
        table.chosen.assign(size_t(dense), InvokeTable::Choice{});
        for (MEMBERID id = 0; id < dense; ++id) {
          const auto [first, end] = table.EntriesOf(id);
          for (WORD flags = 1; flags < 16; ++flags)
            for (const InvokeTable::Entry* entry = first; entry != end; ++entry)
              if ((entry->invkind & flags) != 0) {
                table.chosen[size_t(id)].byFlags[flags] = &table.members[entry->index];
                break;
              }
        }
        return S_OK;
      },
      E_OUTOFMEMORY);
}

std::pair<const InvokeTable::Entry*, const InvokeTable::Entry*> InvokeTable::EntriesOf(MEMBERID memid) const {
  const Entry* begin = byMemid.data();
  const Entry* end = begin + byMemid.size();
  const Entry* first;
  if (memid >= 0 && size_t(memid) < firstOfMemid.size()) {
    const int index = firstOfMemid[size_t(memid)];
    if (index < 0) return {end, end};
    first = begin + index;
  } else {
    first = std::lower_bound(begin, end, memid, [](const Entry& e, MEMBERID id) { return e.memid < id; });
  }
  const Entry* last = first;
  while (last != end && last->memid == memid) ++last;
  return {first, last};
}

// The first load lets calls after the first skip the mutex. Its acquire pairs with the release
// store below, so a thread that sees the pointer also sees the finished table.
HRESULT TypeInfo::InvokeTableOf(const InvokeTable** out) {
  InvokeTable* table = invokeTable_.load(std::memory_order_acquire);
  if (!table) {
    std::lock_guard lock(invokeMutex_);
    // Another thread may have built the table while this one waited, so the pointer is read again.
    // Relaxed order is enough here, because the mutex already orders the two threads.
    table = invokeTable_.load(std::memory_order_relaxed);
    if (!table) {
      std::unique_ptr<InvokeTable> built(new (std::nothrow) InvokeTable());
      if (!built) return E_OUTOFMEMORY;
      HRESULT hr = BuildInvokeTable(*built);
      if (FAILED(hr)) return hr;  // nothing kept: the next call tries again
      table = built.release();
      invokeTable_.store(table, std::memory_order_release);
    }
  }
  *out = table;
  return S_OK;
}

STDMETHODIMP TypeInfo::Invoke(PVOID pvInstance, MEMBERID memid, WORD wFlags, DISPPARAMS* pDispParams,
                              VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) {
  if (!pvInstance || !pDispParams) return E_INVALIDARG;
  const DISPPARAMS& dp = *pDispParams;
  if ((dp.cArgs > 0 && !dp.rgvarg) || (dp.cNamedArgs > 0 && !dp.rgdispidNamedArgs) || dp.cNamedArgs > dp.cArgs)
    return E_INVALIDARG;
  // A dual interface is called through its v-table, which its interface view describes.
  TypeInfo* callee = this;
  if (vtableView_) {
    callee = vtableView_;
  } else if (DualDispatchView()) {
    return E_UNEXPECTED;
  } else if (Kind() == TKIND_DISPATCH) {
    return static_cast<IDispatch*>(pvInstance)
        ->Invoke(memid, IID_NULL, LOCALE_USER_DEFAULT, wFlags, pDispParams, pVarResult, pExcepInfo, puArgErr);
  } else if (Kind() != TKIND_INTERFACE) {
    return DISP_E_MEMBERNOTFOUND;
  }
  return callee->InvokeOnVtable(pvInstance, memid, wFlags, pDispParams, pVarResult, pExcepInfo, puArgErr);
}

HRESULT TypeInfo::InvokeOnVtable(PVOID pvInstance, MEMBERID memid, WORD wFlags, DISPPARAMS* pDispParams,
                                 VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) {
  const DISPPARAMS& dp = *pDispParams;
  const InvokeTable* table = invokeTable_.load(std::memory_order_acquire);
  if (!table) {
    HRESULT hr = InvokeTableOf(&table);
    if (FAILED(hr)) return hr;
  }
  if (const InvokeMember* member = table->Chosen(memid, wFlags))
    return InvokeMemberOf(*member, pvInstance, dp, pVarResult, pExcepInfo, puArgErr);
  const auto [first, end] = table->EntriesOf(memid);
  for (const InvokeTable::Entry* entry = first; entry != end; ++entry)
    if ((entry->invkind & wFlags) != 0)
      return InvokeMemberOf(table->members[entry->index], pvInstance, dp, pVarResult, pExcepInfo, puArgErr);
  if (table->basesIncluded) return DISP_E_MEMBERNOTFOUND;
  // A derived interface's v-table begins with its base's, so the same instance answers.
  return InvokeInherited(pvInstance, memid, wFlags, pDispParams, pVarResult, pExcepInfo, puArgErr);
}

STDMETHODIMP TypeInfo::CreateInstance(IUnknown* pUnkOuter, REFIID riid, PVOID* ppvObj) {
  if (!ppvObj) return E_INVALIDARG;
  *ppvObj = nullptr;
  // Cleared above before this test, so the caller has a null pointer on this failure too. Only a
  // class can be instantiated.
  if (Kind() != TKIND_COCLASS) return TYPE_E_WRONGTYPEKIND;
  return CoCreateInstance(Data().guid, pUnkOuter, CLSCTX_INPROC_SERVER, riid, ppvObj);
}

}  // namespace quenbrook::typelib
