/*
 * Reads COM type information through ITypeInfo and ITypeLib and turns it into plain strings and
 * structs from which a Python signature can be printed. DescribeMembers walks the functions of one
 * type; PythonTypeOf gives the annotation of each parameter, and DefaultLiteral then writes the
 * default to suit that annotation. PythonTypeOf and UserTypeName call each other until pointers
 * and aliases are resolved, and a type that cannot be resolved becomes "Any" instead of an error.
 * SignatureText and DocumentationText work on the finished description alone.
 */
#include "host/python/member_description.h"

#include <atlbase.h>
#include <winnls.h>

#include <cmath>
#include <cstdio>

namespace {

bool Flag(const ELEMDESC& param, USHORT flag) { return (param.paramdesc.wParamFlags & flag) != 0; }

// The reference has a meaning only within `info`, which must therefore resolve it. An alias is
// followed to the type behind it, an enumeration becomes int, and what remains, such as an
// interface, keeps its own name.
std::string UserTypeName(ITypeInfo* info, HREFTYPE reference) {
  CComPtr<ITypeInfo> target;
  bool isEnum = false;
  if (FAILED(info->GetRefTypeInfo(reference, &target)) || !target) return "Any";
  TYPEATTR* attr = nullptr;
  if (SUCCEEDED(target->GetTypeAttr(&attr)) && attr) {
    isEnum = attr->typekind == TKIND_ENUM;
    const bool alias = attr->typekind == TKIND_ALIAS;
    const TYPEDESC aliased = attr->tdescAlias;
    target->ReleaseTypeAttr(attr);
    if (alias) return PythonTypeOf(target, aliased, false);
  }
  if (isEnum) return "int";
  CComBSTR name;
  if (FAILED(target->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr)) || !name) return "Any";
  return Utf8Of(name);
}

// A default value as the Python literal of the parameter's type.
std::optional<std::string> DefaultLiteral(const VARIANT& value, const std::string& type) {
  if (value.vt == VT_BSTR) {
    std::string out = "'";
    // Bytes from 0x80 up are parts of longer UTF-8 characters and pass unchanged; without the cast
    // to unsigned char they would be negative where char is signed, and so be escaped as control
    // characters.
    for (char c : Utf8Of(value.bstrVal)) {
      if (c == '\'' || c == '\\') {
        out += std::string("\\") + c;
      } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {  // as an escape, so the literal stays one line
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned char>(c));
        out += escape;
      } else {
        out += c;
      }
    }
    return out + "'";
  }
  VARIANT number;  // a number needs no clearing
  VariantInit(&number);
  // One conversion serves the numeric types and VARIANT_BOOL alike: VARIANT_TRUE arrives as -1.0,
  // which a bool parameter shows as True. A value with no numeric form gives no literal.
  if (FAILED(VariantChangeType(&number, &value, 0, VT_R8))) return std::nullopt;
  if (type == "bool") return number.dblVal != 0 ? "True" : "False";
  if (type == "float") {
    char text[32];
    // Seventeen significant digits let Python read back the same double: 0.1 is written
    // 0.10000000000000001.
    std::snprintf(text, sizeof text, "%.17g", number.dblVal);
    return std::string(text);
  }
  // Only whole numbers are written for the remaining types: 3.0 becomes 3, while 2.5 gives no
  // literal, and SignatureText then shows Missing.
  if (std::trunc(number.dblVal) != number.dblVal) return std::nullopt;
  return std::to_string(static_cast<long long>(number.dblVal));
}

}  // namespace

std::string Utf8Of(BSTR text) {
  // The length comes from the BSTR's own prefix, so embedded nulls survive and the terminator is
  // not converted.
  const int length = text ? static_cast<int>(SysStringLen(text)) : 0;
  if (length == 0) return {};
  // This call only measures: one UTF-16 unit can take up to three bytes, so the size is not known
  // from the length.
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return {};
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), size, nullptr, nullptr);
  return out;
}

void ForEachType(ITypeLib* library, TYPEKIND kind, const std::function<void(UINT, ITypeInfo*)>& visit) {
  for (UINT i = 0, n = library->GetTypeInfoCount(); i < n; ++i) {
    TYPEKIND found = TKIND_MAX;
    CComPtr<ITypeInfo> info;
    // The index handed on counts the library's types of every kind, so a visitor may see gaps in
    // it.
    if (SUCCEEDED(library->GetTypeInfoType(i, &found)) && found == kind && SUCCEEDED(library->GetTypeInfo(i, &info)))
      visit(i, info);
  }
}

void ForEachConstant(ITypeLib* library, const std::function<void(BSTR, const VARIANT&)>& visit) {
  ForEachType(library, TKIND_ENUM, [&](UINT, ITypeInfo* info) {
    TYPEATTR* attr = nullptr;
    if (FAILED(info->GetTypeAttr(&attr)) || !attr) return;
    const WORD count = attr->cVars;
    info->ReleaseTypeAttr(attr);
    for (WORD v = 0; v < count; ++v) {
      VARDESC* desc = nullptr;
      if (FAILED(info->GetVarDesc(v, &desc)) || !desc) continue;
      CComBSTR name;
      // varkind is tested first because lpvarValue shares a union with another field and is a
      // pointer only for VAR_CONST. The value belongs to desc and the name to this pass of the
      // loop, so a visitor must copy what it keeps.
      if (desc->varkind == VAR_CONST && desc->lpvarValue &&
          SUCCEEDED(info->GetDocumentation(desc->memid, &name, nullptr, nullptr, nullptr)) && name)
        visit(name, *desc->lpvarValue);
      info->ReleaseVarDesc(desc);
    }
  });
}

std::string PythonTypeOf(ITypeInfo* info, const TYPEDESC& type, bool argument) {
  switch (type.vt) {
    // Pointers are looked through at any depth, so an out parameter of type BSTR* reads as str and
    // an interface pointer as the interface's name.
    case VT_PTR: return type.lptdesc ? PythonTypeOf(info, *type.lptdesc, argument) : "Any";
    case VT_USERDEFINED: return UserTypeName(info, type.hreftype);
    case VT_I1:
    case VT_UI1:
    case VT_I2:
    case VT_UI2:
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_I8:
    case VT_UI8:
    case VT_ERROR: return "int";
    case VT_R4:
    case VT_R8: return "float";
    case VT_BOOL: return "bool";
    case VT_BSTR: return argument ? "str | os.PathLike[str]" : "str";
    case VT_DATE: return argument ? "datetime.date" : "datetime.datetime";
    case VT_SAFEARRAY: return type.lptdesc && type.lptdesc->vt == VT_UI1 ? "bytes" : "Any";
    case VT_VOID:
    case VT_HRESULT: return "None";
    default: return "Any";
  }
}

// A property that can be read and written appears as two entries with the same id, told apart by
// their kind. A function whose description cannot be read is passed over.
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
    // Slot 0 takes the member's own name and slot p + 1 that of parameter p; slots GetNames does
    // not fill stay null.
    std::vector<BSTR> names(static_cast<size_t>(desc->cParams) + 1, nullptr);
    UINT named = 0;
    info->GetNames(desc->memid, names.data(), static_cast<UINT>(names.size()), &named);
    for (SHORT p = 0; p < desc->cParams; ++p) {
      const ELEMDESC& param = desc->lprgelemdescParam[p];
      // The return value is declared as a parameter here, but a Python caller does not pass it: it
      // sets the annotation of the result and stays out of the list.
      if (Flag(param, PARAMFLAG_FRETVAL)) {
        member.returns = PythonTypeOf(info, param.tdesc, false);
        continue;
      }
      ParameterDescription out;
      // A put's value has no name of its own in the type information: it is "value".
      const bool nameless = static_cast<UINT>(p) + 1 >= named;
      // With an indexed put of two parameters, GetNames may answer 2 names: the member and the
      // index. Then p = 0 takes names[1], and p = 1 has 1 + 1 >= 2 and, being last, becomes
      // "value". A nameless parameter elsewhere gets its position, such as "arg0".
      out.name = !nameless ? Utf8Of(names[p + 1]) : p == desc->cParams - 1 ? "value" : "arg" + std::to_string(p);
      out.type = PythonTypeOf(info, param.tdesc, true);
      out.optional = Flag(param, PARAMFLAG_FOPT) || Flag(param, PARAMFLAG_FHASDEFAULT);
      if (Flag(param, PARAMFLAG_FHASDEFAULT) && param.paramdesc.pparamdescex)
        out.value = DefaultLiteral(param.paramdesc.pparamdescex->varDefaultValue, out.type);
      member.parameters.push_back(std::move(out));
    }
    // A dispatch function states its result as its own return type, with no return parameter;
    // HRESULT and void leave the "None" default or the type found above.
    if (desc->funckind == FUNC_DISPATCH && desc->elemdescFunc.tdesc.vt != VT_HRESULT &&
        desc->elemdescFunc.tdesc.vt != VT_VOID)
      member.returns = PythonTypeOf(info, desc->elemdescFunc.tdesc, false);
    if (!names.empty() && named > 0) member.name = Utf8Of(names[0]);
    // GetNames hands ownership of the strings to the caller, so they are freed after the last use
    // of `names`; SysFreeString accepts the null slots.
    for (BSTR name : names) SysFreeString(name);
    info->ReleaseFuncDesc(desc);
    CComBSTR help;
    if (SUCCEEDED(info->GetDocumentation(member.id, nullptr, &help, nullptr, nullptr)) && help)
      member.help = Utf8Of(help);
    members.push_back(std::move(member));
  }
  return members;
}

std::string SignatureText(const MemberDescription& member) {
  std::string text = member.name + "(";
  for (size_t i = 0; i < member.parameters.size(); ++i) {
    const ParameterDescription& param = member.parameters[i];
    if (i > 0) text += ", ";
    text += param.name + ": " + param.type;
    // An optional parameter without a literal still needs a default to read as optional, hence
    // "flag: bool = Missing".
    if (param.optional) text += " = " + param.value.value_or("Missing");
  }
  return text + ") -> " + member.returns;
}

std::string DocumentationText(const MemberDescription& member) {
  std::string text = SignatureText(member);
  if (!member.help.empty()) text += "\n\n" + member.help;
  return text;
}
