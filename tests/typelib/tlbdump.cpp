/*
 * Turns a type library into indented text by walking ITypeLib and then each ITypeInfo, appending
 * to one string that is handed down by reference. DumpTypeLib writes the library's own lines, then
 * calls DumpTypeInfo for each type; DumpAttributes does the work there, covering implemented
 * types, functions, variables and the other view of a dual interface. Small helpers turn a BSTR,
 * GUID, TYPEDESC or VARIANT into text. Many failed calls leave their status in the text instead of
 * ending the dump, so two runtimes can be compared on their errors too. Descriptors go back to the
 * interface that gave them out.
 */
#include "tlbdump.h"

#include <windows.h>
#include <oleauto.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

// A null BSTR gives (null) without quotes, which keeps it apart from an empty one, written as two
// quote marks. The length comes from SysStringLen, so a zero unit inside the text does not end it.
std::string Utf8(BSTR text) {
  if (!text) return "(null)";
  std::string out = "\"";
  const uint16_t* p = reinterpret_cast<const uint16_t*>(text);
  for (UINT i = 0, n = SysStringLen(text); i < n; ++i) {
    uint32_t c = p[i];
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      // Two bytes hold 11 bits: 0xE9 becomes 0xC3 (0xC0 | 3) and 0xA9 (0x80 | 0x29).
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out + "\"";
}

// The text of a BSTR, which is then freed.
std::string Take(BSTR& text) {
  std::string out = Utf8(text);
  SysFreeString(text);
  // Clearing the caller's pointer lets the same variable serve the next call, as in RefName, and
  // keeps a freed string from being freed twice.
  text = nullptr;
  return out;
}

std::string Hex(uint32_t v) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%x", v);
  return buffer;
}

// The cast to unsigned prints a failure in its usual form, for example E_NOTIMPL as 0x80004001.
std::string Status(HRESULT hr) { return Hex(uint32_t(hr)); }

std::string GuidText(const GUID& g) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", unsigned(g.Data1), g.Data2,
                g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
                g.Data4[7]);
  return buffer;
}

const char* KindName(TYPEKIND kind) {
  static const char* const names[] = {"ENUM", "RECORD", "MODULE", "INTERFACE", "DISPATCH", "COCLASS", "ALIAS", "UNION"};
  // The unsigned cast turns a negative kind into a large number, so one comparison covers both
  // ends of the table. TKIND_MAX, the starting value in DumpTypeLib, is 8 and gives "?".
  return unsigned(kind) < 8 ? names[kind] : "?";
}

std::string VtName(VARTYPE vt) {
  switch (vt) {
    case VT_EMPTY: return "EMPTY";
    case VT_I2: return "I2";
    case VT_I4: return "I4";
    case VT_R4: return "R4";
    case VT_R8: return "R8";
    case VT_CY: return "CY";
    case VT_DATE: return "DATE";
    case VT_BSTR: return "BSTR";
    case VT_DISPATCH: return "DISPATCH";
    case VT_ERROR: return "ERROR";
    case VT_BOOL: return "BOOL";
    case VT_VARIANT: return "VARIANT";
    case VT_UNKNOWN: return "UNKNOWN";
    case VT_I1: return "I1";
    case VT_UI1: return "UI1";
    case VT_UI2: return "UI2";
    case VT_UI4: return "UI4";
    case VT_I8: return "I8";
    case VT_UI8: return "UI8";
    case VT_INT: return "INT";
    case VT_UINT: return "UINT";
    case VT_VOID: return "VOID";
    case VT_HRESULT: return "HRESULT";
    case VT_PTR: return "PTR";
    case VT_SAFEARRAY: return "SAFEARRAY";
    case VT_CARRAY: return "CARRAY";
    case VT_USERDEFINED: return "USERDEFINED";
    // Types without a case, including ones combined with flags, keep their number: VT_I4 |
    // VT_BYREF is 0x4003 and prints as VT16387.
    default: return "VT" + std::to_string(vt);
  }
}

// "library.Type", or the failure when the reference does not resolve.
std::string RefName(ITypeInfo* from, HREFTYPE href) {
  ITypeInfo* ref = nullptr;
  HRESULT hr = from->GetRefTypeInfo(href, &ref);
  if (FAILED(hr)) return "unresolved " + Status(hr);
  std::string out;
  ITypeLib* lib = nullptr;
  UINT index = 0;
  BSTR name = nullptr;
  if (SUCCEEDED(ref->GetContainingTypeLib(&lib, &index))) {
    // Index -1 asks for the library itself instead of one of its types. Take adds quotes, so a
    // full result reads like "Lib"."Type" ENUM, with the quotes around each name.
    if (SUCCEEDED(lib->GetDocumentation(-1, &name, nullptr, nullptr, nullptr))) out += Take(name) + ".";
    lib->Release();
  }
  if (SUCCEEDED(ref->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr))) out += Take(name);
  TYPEATTR* attr = nullptr;
  if (SUCCEEDED(ref->GetTypeAttr(&attr))) {
    out += std::string(" ") + KindName(attr->typekind);
    ref->ReleaseTypeAttr(attr);
  }
  ref->Release();
  return out;
}

// Recurses through pointers, safe arrays and fixed arrays, so a pointer to a pointer to a long
// reads PTR(PTR(I4)). References are resolved through the type info that holds the description,
// because an HREFTYPE has meaning only there.
std::string TypeText(ITypeInfo* from, const TYPEDESC& t, int depth = 0) {
  // Depths 0 to 8 are written out; anything nested deeper is cut to three dots, which bounds the
  // recursion.
  if (depth > 8) return "...";
  // lptdesc, lpadesc and hreftype share a union, so vt has to be tested before one of them is
  // read. A null pointer falls through to the bare type name at the end.
  if ((t.vt == VT_PTR || t.vt == VT_SAFEARRAY) && t.lptdesc)
    return VtName(t.vt) + "(" + TypeText(from, *t.lptdesc, depth + 1) + ")";
  if (t.vt == VT_USERDEFINED) return "USERDEFINED(" + RefName(from, t.hreftype) + ")";
  if (t.vt == VT_CARRAY && t.lpadesc) {
    std::string text = "CARRAY(" + TypeText(from, t.lpadesc->tdescElem, depth + 1);
    // Each dimension is written as lower bound, colon, element count, not upper bound: eight bytes
    // counted from 0 read CARRAY(UI1 0:8).
    for (USHORT d = 0; d < t.lpadesc->cDims; ++d)
      text += " " + std::to_string(long(t.lpadesc->rgbounds[d].lLbound)) + ":" +
              std::to_string(unsigned(t.lpadesc->rgbounds[d].cElements));
    return text + ")";
  }
  return VtName(t.vt);
}

// Through the documented accessor macros only: runtimes differ in how they name the unions.
std::string ValueText(const VARIANT& v) {
  VARIANT* p = const_cast<VARIANT*>(&v);
  std::string out = VtName(V_VT(p)) + " ";
  switch (V_VT(p)) {
    // The byte is fetched unsigned and then narrowed to int8_t to recover its sign: 0xFB prints as
    // -5. The widening to int selects a numeric to_string.
    case VT_I1: return out + std::to_string(int(int8_t(V_UI1(p))));
    case VT_UI1: return out + std::to_string(V_UI1(p));
    case VT_I2: return out + std::to_string(V_I2(p));
    case VT_BOOL: return out + std::to_string(V_BOOL(p));
    // The 16 bits are read as signed and turned back to unsigned, so a stored -1 prints as 65535.
    case VT_UI2: return out + std::to_string(uint16_t(V_I2(p)));
    case VT_I4:
    case VT_INT:
    case VT_ERROR: return out + std::to_string(long(V_I4(p)));
    case VT_UI4:
    case VT_UINT: return out + std::to_string(unsigned(V_I4(p)));
    case VT_BSTR: return out + Utf8(V_BSTR(p));
    case VT_R8: return out + std::to_string(V_R8(p));
    // The type name is already in the text, so a value of another type still shows its type, as in
    // "DATE ?".
    default: return out + "?";
  }
}

void Line(std::string& out, int indent, const std::string& text) {
  out.append(size_t(indent) * 2, ' ');
  out += text;
  out += "\n";
}

std::string Documentation(ITypeInfo* info, MEMBERID memid) {
  // Both start as null, so a string that a successful call leaves unset prints as (null).
  BSTR name = nullptr, help = nullptr;
  DWORD context = 0;
  HRESULT hr = info->GetDocumentation(memid, &name, &help, &context, nullptr);
  if (FAILED(hr)) return "doc " + Status(hr);
  return "name " + Take(name) + " help " + Take(help) + " helpcontext " + std::to_string(context);
}

// Writes one function at indent 2 and its documentation, names and parameters at indent 3. The
// FUNCDESC and the parameter array inside it may be read only until ReleaseFuncDesc at the end.
void DumpFunc(std::string& out, ITypeInfo* info, UINT index) {
  FUNCDESC* f = nullptr;
  HRESULT hr = info->GetFuncDesc(index, &f);
  if (FAILED(hr)) {
    Line(out, 2, "func " + std::to_string(index) + " " + Status(hr));
    return;
  }
  // The table is sparse because INVOKEKIND values are single bits: 1, 2, 4 and 8 are the used
  // indexes, and the gaps print "?".
  static const char* const invkinds[] = {"?", "FUNC", "PROPERTYGET",   "?", "PROPERTYPUT", "?",
                                         "?", "?",    "PROPERTYPUTREF"};
  static const char* const funckinds[] = {"VIRTUAL", "PUREVIRTUAL", "NONVIRTUAL", "STATIC", "DISPATCH"};
  Line(out, 2,
       "func " + std::to_string(index) + " memid " + Hex(uint32_t(f->memid)) + " " +
           (unsigned(f->invkind) <= 8 ? invkinds[f->invkind] : "?") + " " +
           (unsigned(f->funckind) <= 4 ? funckinds[f->funckind] : "?") + " callconv " +
           std::to_string(int(f->callconv)) + " flags " + Hex(f->wFuncFlags) + " oVft " + std::to_string(f->oVft) +
           " params " + std::to_string(f->cParams) + " optional " + std::to_string(f->cParamsOpt) + " result " +
           TypeText(info, f->elemdescFunc.tdesc));
  Line(out, 3, Documentation(info, f->memid));
  BSTR names[64] = {};
  // Starts at 0, so if GetNames fails without writing it, the loop below adds no names and the
  // line holds just the status.
  UINT count = 0;
  hr = info->GetNames(f->memid, names, 64, &count);
  std::string nameLine = "names";
  if (FAILED(hr)) nameLine += " " + Status(hr);
  for (UINT i = 0; i < count; ++i) nameLine += " " + Take(names[i]);
  Line(out, 3, nameLine);
  for (SHORT p = 0; p < f->cParams; ++p) {
    const ELEMDESC& e = f->lprgelemdescParam[p];
    std::string text =
        "param " + std::to_string(p) + " " + TypeText(info, e.tdesc) + " flags " + Hex(e.paramdesc.wParamFlags);
    // The default value is present only when the flag is set, so the flag is tested before the
    // pointer is followed.
    if ((e.paramdesc.wParamFlags & PARAMFLAG_FHASDEFAULT) && e.paramdesc.pparamdescex)
      text += " default " + ValueText(e.paramdesc.pparamdescex->varDefaultValue);
    Line(out, 3, text);
  }
  info->ReleaseFuncDesc(f);
}

void DumpVar(std::string& out, ITypeInfo* info, UINT index) {
  VARDESC* v = nullptr;
  HRESULT hr = info->GetVarDesc(index, &v);
  if (FAILED(hr)) {
    Line(out, 2, "var " + std::to_string(index) + " " + Status(hr));
    return;
  }
  std::string text = "var " + std::to_string(index) + " memid " + Hex(uint32_t(v->memid)) + " kind " +
                     std::to_string(int(v->varkind)) + " flags " + Hex(v->wVarFlags) + " type " +
                     TypeText(info, v->elemdescVar.tdesc);
  // lpvarValue shares a union with the instance offset oInst. Testing varkind first keeps an
  // offset from being followed as a pointer.
  if (v->varkind == VAR_CONST && v->lpvarValue) text += " value " + ValueText(*v->lpvarValue);
  Line(out, 2, text);
  Line(out, 3, Documentation(info, v->memid));
  info->ReleaseVarDesc(v);
}

// Declared ahead because DumpAttributes and DumpTypeInfo call each other for the partner view.
void DumpTypeInfo(std::string& out, ITypeInfo* info, int depth);

// A depth of 0 means the type was reached from the library, and 1 means it is being shown as the
// partner of a dual interface. Only depth 0 expands a partner.
void DumpAttributes(std::string& out, ITypeInfo* info, int depth) {
  TYPEATTR* a = nullptr;
  HRESULT hr = info->GetTypeAttr(&a);
  if (FAILED(hr)) {
    Line(out, 1, "attributes " + Status(hr));
    return;
  }
  Line(out, 1,
       std::string("kind ") + KindName(a->typekind) + " guid " + GuidText(a->guid) + " flags " + Hex(a->wTypeFlags) +
           " version " + std::to_string(a->wMajorVerNum) + "." + std::to_string(a->wMinorVerNum) + " funcs " +
           std::to_string(a->cFuncs) + " vars " + std::to_string(a->cVars) + " impls " + std::to_string(a->cImplTypes) +
           " vft " + std::to_string(a->cbSizeVft));
  Line(out, 1, Documentation(info, MEMBERID_NIL));
  if (a->typekind == TKIND_ALIAS) Line(out, 1, "alias " + TypeText(info, a->tdescAlias));
  for (UINT i = 0; i < a->cImplTypes; ++i) {
    HREFTYPE href = 0;
    INT flags = 0;
    // The reference and its flags are asked for separately and each reports its own status, so a
    // failure of one does not hide the other.
    HRESULT hrRef = info->GetRefTypeOfImplType(i, &href);
    HRESULT hrFlags = info->GetImplTypeFlags(i, &flags);
    Line(out, 1,
         "impl " + std::to_string(i) + " " + (SUCCEEDED(hrRef) ? RefName(info, href) : Status(hrRef)) + " flags " +
             (SUCCEEDED(hrFlags) ? Hex(uint32_t(flags)) : Status(hrFlags)));
  }
  for (UINT i = 0; i < a->cFuncs; ++i) DumpFunc(out, info, i);
  for (UINT i = 0; i < a->cVars; ++i) DumpVar(out, info, i);
  // Worked out before ReleaseTypeAttr, since the attributes must not be read after it.
  bool dual = (a->typekind == TKIND_DISPATCH || a->typekind == TKIND_INTERFACE) && (a->wTypeFlags & TYPEFLAG_FDUAL);
  info->ReleaseTypeAttr(a);
  if (!dual) return;
  HREFTYPE partner = 0;
  ITypeInfo* view = nullptr;
  // Index -1 asks a dual interface for its other view: the v-table side from the dispatch side,
  // and the reverse.
  hr = info->GetRefTypeOfImplType(UINT(-1), &partner);
  if (SUCCEEDED(hr)) hr = info->GetRefTypeInfo(partner, &view);
  if (FAILED(hr)) {
    Line(out, 1, "partner " + Status(hr));
    return;
  }
  // The partner's own partner leads back to the first view, so expanding without this check would
  // never end. At depth 1 just the kind of the partner is written.
  if (depth == 0) {
    Line(out, 1, "partner view:");
    DumpTypeInfo(out, view, depth + 1);
  } else {
    TYPEATTR* pa = nullptr;
    if (SUCCEEDED(view->GetTypeAttr(&pa))) {
      Line(out, 1, std::string("partner ") + KindName(pa->typekind));
      view->ReleaseTypeAttr(pa);
    }
  }
  view->Release();
}

void DumpTypeInfo(std::string& out, ITypeInfo* info, int depth) { DumpAttributes(out, info, depth); }

}  // namespace

std::string DumpTypeLib(ITypeLib* lib) {
  std::string out;
  TLIBATTR* attr = nullptr;
  HRESULT hr = lib->GetLibAttr(&attr);
  if (FAILED(hr)) return "library attributes " + Status(hr) + "\n";
  Line(out, 0,
       "library guid " + GuidText(attr->guid) + " version " + std::to_string(attr->wMajorVerNum) + "." +
           std::to_string(attr->wMinorVerNum) + " lcid " + std::to_string(attr->lcid) + " syskind " +
           std::to_string(int(attr->syskind)) + " flags " + Hex(attr->wLibFlags));
  lib->ReleaseTLibAttr(attr);
  BSTR name = nullptr, help = nullptr, file = nullptr;
  DWORD context = 0;
  hr = lib->GetDocumentation(-1, &name, &help, &context, &file);
  if (SUCCEEDED(hr))
    Line(out, 0,
         "name " + Take(name) + " help " + Take(help) + " helpcontext " + std::to_string(context) + " helpfile " +
             Take(file));
  UINT count = lib->GetTypeInfoCount();
  Line(out, 0, "types " + std::to_string(count));
  for (UINT i = 0; i < count; ++i) {
    // Stays at TKIND_MAX if the call below fails without writing it, and the line then shows "?"
    // as the kind.
    TYPEKIND kind = TKIND_MAX;
    lib->GetTypeInfoType(i, &kind);
    Line(out, 0, "type " + std::to_string(i) + " " + KindName(kind));
    ITypeInfo* info = nullptr;
    hr = lib->GetTypeInfo(i, &info);
    if (FAILED(hr)) {
      Line(out, 1, Status(hr));
      // One type that cannot be opened costs one status line; the loop goes on with the next
      // index, and there is no info to release.
      continue;
    }
    DumpTypeInfo(out, info, 0);
    info->Release();
  }
  return out;
}
