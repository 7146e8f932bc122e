/*
 * Builds and shares the tables that tell which DISPID a name has and how that member may be used.
 * Of finds a type's table by GUID and, the first time, has Describe fill it from the type
 * information by DISPID. Find turns a name into a DISPID, asking the object only while the name is
 * not stored, and joins it with the kinds Describe recorded. A name resolved through one object is
 * then known for the others that share the table.
 */
#include "host/python/member_table.h"

#include <atlbase.h>

#include <array>
#include <cstring>

#include "host/python/automation_error.h"

namespace {

using TypeKey = std::array<unsigned char, sizeof(GUID)>;

std::map<TypeKey, std::shared_ptr<MemberTable>>& SharedTables() {
  static auto* tables = new std::map<TypeKey, std::shared_ptr<MemberTable>>;  // lives as long as the process
  return *tables;
}

bool Optional(const ELEMDESC& param) {
  return (param.paramdesc.wParamFlags & (PARAMFLAG_FOPT | PARAMFLAG_FHASDEFAULT)) != 0;
}
bool ReturnValue(const ELEMDESC& param) { return (param.paramdesc.wParamFlags & PARAMFLAG_FRETVAL) != 0; }

}  // namespace

WideText LowerCaseAscii(WideText text) {
  // Only A to Z are changed. Names that differ in the case of other letters get separate entries,
  // each resolved by the object.
  for (OLECHAR& c : text)
    if (c >= 'A' && c <= 'Z') c = OLECHAR(c - 'A' + 'a');
  return text;
}

std::shared_ptr<MemberTable> MemberTable::Of(IDispatch* object) {
  CComPtr<ITypeInfo> info;
  UINT count = 0;
  if (FAILED(object->GetTypeInfoCount(&count)) || count == 0 ||
      FAILED(object->GetTypeInfo(0, LOCALE_USER_DEFAULT, &info)) || !info)
    return std::make_shared<MemberTable>();
  TYPEATTR* attr = nullptr;
  if (FAILED(info->GetTypeAttr(&attr)) || !attr) return std::make_shared<MemberTable>();
  // The GUID is copied because attr must not be read after ReleaseTypeAttr.
  TypeKey key;
  std::memcpy(key.data(), &attr->guid, key.size());
  info->ReleaseTypeAttr(attr);
  // For a new type operator[] inserts a null pointer, the sign that the table is still to be
  // described.
  std::shared_ptr<MemberTable>& table = SharedTables()[key];
  if (!table) {
    table = std::make_shared<MemberTable>();
    table->Describe(info);
  }
  return table;
}

void MemberTable::Describe(ITypeInfo* info) {
  CComBSTR name;
  if (SUCCEEDED(info->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr)) && name)
    typeName_.assign(name, SysStringLen(name));
  TYPEATTR* attr = nullptr;
  if (FAILED(info->GetTypeAttr(&attr)) || !attr) return;
  const WORD functions = attr->cFuncs;
  info->ReleaseTypeAttr(attr);
  for (WORD i = 0; i < functions; ++i) {
    FUNCDESC* desc = nullptr;
    if (FAILED(info->GetFuncDesc(i, &desc)) || !desc) continue;
    // The get and the put of a property are separate FUNCDESCs with one memid, so their flags
    // gather in the same entry.
    MemberKinds& kinds = byId_[desc->memid];
    kinds.id = desc->memid;
    kinds.described = true;
    switch (desc->invkind) {
      case INVOKE_FUNC:
        kinds.method = true;
        break;
      case INVOKE_PROPERTYGET: {
        kinds.get = true;
        // A get with an index, an optional argument and a return value parameter gives 1: only the
        // index counts.
        UINT required = 0;
        for (SHORT p = 0; p < desc->cParams; ++p)
          if (!Optional(desc->lprgelemdescParam[p]) && !ReturnValue(desc->lprgelemdescParam[p])) ++required;
        kinds.getRequired = required;
        break;
      }
      case INVOKE_PROPERTYPUT:
        kinds.put = true;
        break;
      case INVOKE_PROPERTYPUTREF:
        kinds.putRef = true;
        break;
    }
    const bool listed = (desc->wFuncFlags & (FUNCFLAG_FRESTRICTED | FUNCFLAG_FHIDDEN)) == 0;
    const MEMBERID id = desc->memid;
    info->ReleaseFuncDesc(desc);
    CComBSTR member;
    if (listed && SUCCEEDED(info->GetDocumentation(id, &member, nullptr, nullptr, nullptr)) && member) {
      WideText text(member, SysStringLen(member));
      bool seen = false;
      // A property with both get and put comes by twice under the same name; it is listed once, at
      // its first place.
      for (const WideText& known : names_) seen = seen || known == text;
      if (!seen) names_.push_back(text);
    }
  }
}

std::optional<MemberKinds> MemberTable::Find(IDispatch* object, const WideText& name) {
  WideText key = LowerCaseAscii(name);
  auto found = byName_.find(key);
  if (found != byName_.end()) return found->second;
  WideText copy = name;
  LPOLESTR names[] = {copy.data()};
  DISPID id = DISPID_UNKNOWN;
  HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
  // An unknown name is not stored, so the object is asked again the next time.
  if (hr == DISP_E_UNKNOWNNAME || hr == DISP_E_MEMBERNOTFOUND) return std::nullopt;
  if (FAILED(hr)) ThrowAutomationError(hr, "the member names cannot be looked up");
  MemberKinds kinds = ById(id);
  byName_.emplace(std::move(key), kinds);
  return kinds;
}

MemberKinds MemberTable::ById(DISPID id) const {
  auto found = byId_.find(id);
  if (found != byId_.end()) return found->second;
  MemberKinds unknown;
  unknown.id = id;
  return unknown;
}
