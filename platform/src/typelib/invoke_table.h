// What ITypeInfo::Invoke needs of each member of a v-table interface, worked out once per
// type info: the parameter types as the function takes them (aliases and enumerations
// resolved to VT_I4, interface pointers to VT_DISPATCH or VT_UNKNOWN), the defaults already
// in those types, and the call prepared (platform_dispcall.h); the inherited members too.
#pragma once
#include <oleauto.h>
#include <platform_dispcall.h>

#include <utility>
#include <vector>

namespace quenbrook::typelib {

struct InvokeParam {
  VARTYPE vt = VT_EMPTY;
  bool optional = false;
  bool hasDefault = false;
  VARIANT defaultValue{};  // of type `vt` when hasDefault
  // The bytes of a VARIANT of type `vt` that its register takes as they are (4 or 8); 0 when
  // the value must be widened or passed otherwise.
  unsigned char registerWidth = 0;
};

struct InvokeMember {
  MEMBERID memid = MEMBERID_NIL;
  INVOKEKIND invkind = INVOKE_FUNC;
  ULONG_PTR oVft = 0;
  // Why the member cannot be called (a type that cannot be passed); S_OK when it can.
  HRESULT unusable = S_OK;
  // The parameters a caller passes, in order; a put's last one is its new value.
  std::vector<InvokeParam> params;
  UINT required = 0;  // the leading parameters that are not optional
  // The type the [out, retval] parameter points at; VT_EMPTY when there is none.
  VARTYPE retval = VT_EMPTY;
  // What the function itself returns: VT_HRESULT for the usual members.
  VARTYPE returns = VT_HRESULT;
  qbplatform::PreparedDispCall call;
  // Set when a call whose arguments already have the parameters' types, all of them given
  // by position, may pass them to the registers as they are (InvokeParam::registerWidth).
  bool direct = false;
};

struct InvokeTable {
  InvokeTable() = default;
  InvokeTable(const InvokeTable&) = delete;
  InvokeTable& operator=(const InvokeTable&) = delete;
  ~InvokeTable() {
    for (InvokeMember& member : members)
      for (InvokeParam& param : member.params)
        if (param.hasDefault) VariantClear(&param.defaultValue);
  }
  // Its own members first, then its bases'.
  std::vector<InvokeMember> members;
  // Whether `members` holds every base's as well, down to IUnknown or IDispatch.
  bool basesIncluded = false;
  // The members by DISPID (in their order within one DISPID), to find a call's quickly.
  struct Entry {
    MEMBERID memid;
    WORD invkind;
    UINT index;
  };
  std::vector<Entry> byMemid;
  // For the small DISPIDs members usually have: where in `byMemid` each begins (-1: none).
  static constexpr MEMBERID kDenseMemids = 4096;
  std::vector<int> firstOfMemid;
  // The entries of `memid` in `byMemid`: [first, end).
  std::pair<const Entry*, const Entry*> EntriesOf(MEMBERID memid) const;
  // For the same small DISPIDs, the member a call reaches for each combination of the four
  // INVOKEKIND bits of its flags (the first of the DISPID's entries that has one of them;
  // null when none has), so that a call finds its member in one step.
  struct Choice {
    const InvokeMember* byFlags[16];
  };
  std::vector<Choice> chosen;
  const InvokeMember* Chosen(MEMBERID memid, WORD flags) const {
    if (memid < 0 || size_t(memid) >= chosen.size()) return nullptr;
    return chosen[size_t(memid)].byFlags[flags & 15];
  }
};

}  // namespace quenbrook::typelib
