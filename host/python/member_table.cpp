/*
 * Builds and caches, per interface GUID, what is known of a type's members. MemberTable::Of finds
 * or creates the shared table, and Describe fills byId_ from the type information before the table
 * is first handed out. Find then turns a name into a DISPID, from byName_ or by asking the object,
 * and joins it with the entry in byId_. The cached entries are copies, which relies on byId_ not
 * changing after Describe.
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

}  // namespace

// Only A to Z are folded. Spellings that differ in the case of other letters get separate keys,
// and each is put to the object once.
WideText LowerCaseAscii(WideText text) {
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
  TypeKey key;
  // The GUID is copied as bytes because std::array has the ordering a map key needs, and before
  // the release because attr is invalid after it.
  std::memcpy(key.data(), &attr->guid, key.size());
  info->ReleaseTypeAttr(attr);
  // A new key yields a null pointer in the map, the sign that this type has not been described
  // yet; assigning through the reference stores the table.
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
  for (MemberDescription& member : DescribeMembers(info)) {
    // Entries with one DISPID merge here, so a property's get and put set flags on the same
    // MemberKinds.
    MemberKinds& kinds = byId_[member.id];
    kinds.id = member.id;
    kinds.described = true;
    auto description = std::make_shared<const MemberDescription>(member);
    switch (member.kind) {
      case INVOKE_FUNC:
        kinds.method = true;
        kinds.call = description;
        break;
      case INVOKE_PROPERTYGET: {
        kinds.get = true;
        kinds.call = description;
        UINT required = 0;
        // A get with one plain and one optional parameter counts 1.
        for (const ParameterDescription& param : member.parameters) required += param.optional ? 0 : 1;
        kinds.getRequired = required;
        break;
      }
      case INVOKE_PROPERTYPUT:
        kinds.put = true;
        // If a property has both a put and a putref, the one listed first supplies the
        // description.
        if (!kinds.assign) kinds.assign = description;
        break;
      case INVOKE_PROPERTYPUTREF:
        kinds.putRef = true;
        if (!kinds.assign) kinds.assign = description;
        break;
    }
    // Restricted and hidden members keep their entry in byId_ and can still be found by name; they
    // are only left out of Names().
    if (!member.listed) continue;
    WideText text = WideFromUtf8(member.name);
    bool seen = false;
    for (const WideText& known : names_) seen = seen || known == text;
    if (!seen) names_.push_back(text);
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
  // A miss is not cached, so the object is asked again the next time.
  if (hr == DISP_E_UNKNOWNNAME || hr == DISP_E_MEMBERNOTFOUND) return std::nullopt;
  if (FAILED(hr)) ThrowAutomationError(hr, "the member names cannot be looked up");
  // A DISPID the type information does not list comes back with described false, and that answer
  // is cached too.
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
