/*
 * Reads an ITypeInfo function by function and turns each FUNCDESC into a MemberDescription that
 * holds copies of its texts. Describe follows pointers and hands user-defined types to
 * DescribeUserType, which calls Describe again for an alias, so the two recurse until a plain type
 * is reached. A type that cannot be resolved becomes VT_EMPTY and does not fail the member.
 */
#include "host/automation/member_description.h"

#include <atlbase.h>

#include "host/automation/automation_text.h"

namespace {

bool Flag(const ELEMDESC& param, USHORT flag) { return (param.paramdesc.wParamFlags & flag) != 0; }

TypeDescription Describe(ITypeInfo* info, const TYPEDESC& type);

TypeDescription DescribeUserType(ITypeInfo* info, HREFTYPE reference) {
  CComPtr<ITypeInfo> target;
  if (FAILED(info->GetRefTypeInfo(reference, &target)) || !target) return TypeDescription();
  TYPEATTR* attr = nullptr;
  if (SUCCEEDED(target->GetTypeAttr(&attr)) && attr) {
    const TYPEKIND kind = attr->typekind;
    const TYPEDESC aliased = attr->tdescAlias;
    target->ReleaseTypeAttr(attr);
    // A type reference counts only within the type information that holds it, so the alias is
    // resolved against target, not info.
    if (kind == TKIND_ALIAS) return Describe(target, aliased);
    if (kind == TKIND_ENUM) return TypeDescription(VT_I4, true);
  }
  CComBSTR name;
  if (FAILED(target->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr)) || !name)
    return TypeDescription();
  TypeDescription described(VT_USERDEFINED);
  described.name = Utf8Of(name);
  return described;
}

TypeDescription Describe(ITypeInfo* info, const TYPEDESC& type) {
  switch (type.vt) {
    case VT_PTR: return type.lptdesc ? Describe(info, *type.lptdesc) : TypeDescription();
    case VT_USERDEFINED: return DescribeUserType(info, type.hreftype);
    case VT_SAFEARRAY: {
      TypeDescription described(VT_SAFEARRAY);
      // Just the element's VARTYPE is kept: an array of a user-defined type gives VT_USERDEFINED
      // without a name.
      if (type.lptdesc) described.element = type.lptdesc->vt;
      return described;
    }
    default: return TypeDescription(type.vt);
  }
}

std::optional<DefaultValue> DefaultOf(const VARIANT& value) {
  DefaultValue out;
  if (value.vt == VT_BSTR) {
    out.text = true;
    out.characters = Utf8Of(value.bstrVal);
    return out;
  }
  VARIANT number;  // a number needs no clearing
  VariantInit(&number);
  // A default that does not convert to a number yields nullopt; the parameter still counts as
  // optional but shows no value.
  if (FAILED(VariantChangeType(&number, &value, 0, VT_R8))) return std::nullopt;
  out.number = number.dblVal;
  return out;
}

}  // namespace

// A property that can be read and assigned yields two entries with the same id, one for each kind
// of invocation.
std::vector<MemberDescription> DescribeMembers(ITypeInfo* info) {
  std::vector<MemberDescription> members;
  TYPEATTR* attr = nullptr;
  if (FAILED(info->GetTypeAttr(&attr)) || !attr) return members;
  const WORD functions = attr->cFuncs;
  info->ReleaseTypeAttr(attr);
  for (WORD i = 0; i < functions; ++i) {
    FUNCDESC* desc = nullptr;
    if (FAILED(info->GetFuncDesc(i, &desc)) || !desc) continue;
    MemberDescription member;
    member.id = desc->memid;
    member.kind = desc->invkind;
    member.listed = (desc->wFuncFlags & (FUNCFLAG_FRESTRICTED | FUNCFLAG_FHIDDEN)) == 0;
    // GetNames puts the member's own name in slot 0 and parameter p in slot p + 1, hence the extra
    // slot.
    std::vector<BSTR> names(static_cast<size_t>(desc->cParams) + 1, nullptr);
    UINT named = 0;
    info->GetNames(desc->memid, names.data(), static_cast<UINT>(names.size()), &named);
    for (SHORT p = 0; p < desc->cParams; ++p) {
      const ELEMDESC& param = desc->lprgelemdescParam[p];
      if (Flag(param, PARAMFLAG_FRETVAL)) {
        member.returns = Describe(info, param.tdesc);
        continue;
      }
      ParameterDescription out;
      // A put's value has no name of its own in the type information: it is "value".
      const bool nameless = static_cast<UINT>(p) + 1 >= named;
      // For a put with one parameter GetNames may return just the member's name: named is 1, p is
      // 0, and as the last parameter it becomes "value". An unnamed parameter before the last
      // becomes "arg0", "arg1" and so on.
      out.name = !nameless ? Utf8Of(names[p + 1]) : p == desc->cParams - 1 ? "value" : "arg" + std::to_string(p);
      out.type = Describe(info, param.tdesc);
      out.optional = Flag(param, PARAMFLAG_FOPT) || Flag(param, PARAMFLAG_FHASDEFAULT);
      if (Flag(param, PARAMFLAG_FHASDEFAULT) && param.paramdesc.pparamdescex)
        out.value = DefaultOf(param.paramdesc.pparamdescex->varDefaultValue);
      member.parameters.push_back(std::move(out));
    }
    // A dispinterface function states its result as its return type. One that returns an HRESULT
    // passes its result through the retval parameter, handled in the loop above.
    if (desc->funckind == FUNC_DISPATCH && desc->elemdescFunc.tdesc.vt != VT_HRESULT &&
        desc->elemdescFunc.tdesc.vt != VT_VOID)
      member.returns = Describe(info, desc->elemdescFunc.tdesc);
    if (!names.empty() && named > 0) member.name = Utf8Of(names[0]);
    // The names belong to the caller; slots GetNames did not fill are null, which SysFreeString
    // ignores.
    for (BSTR name : names) SysFreeString(name);
    info->ReleaseFuncDesc(desc);
    CComBSTR help;
    if (SUCCEEDED(info->GetDocumentation(member.id, nullptr, &help, nullptr, nullptr)) && help)
      member.help = Utf8Of(help);
    members.push_back(std::move(member));
  }
  return members;
}
