/*
 * Keeps one table per automation type, found by the type's GUID and shared by its objects across
 * the process. Of builds the table from the type information on first use, and Describe merges the
 * entries for one id into a single MemberKinds. Find then answers names from a cache and asks the
 * object only for names not yet in it.
 */
#include "host/automation/member_table.h"

#include <atlbase.h>

#include <array>
#include <cstring>

#include "host/automation/automation_text.h"

namespace {

using TypeKey = std::array<unsigned char, sizeof(GUID)>;

struct SharedTables {
  std::mutex lock;
  std::map<TypeKey, std::shared_ptr<MemberTable>> byType;
};

SharedTables& Shared() {
  static auto* tables = new SharedTables;  // lives as long as the process
  return *tables;
}

}  // namespace

OleString LowerCaseAscii(OleString text) {
  for (OLECHAR& c : text)
    if (c >= 'A' && c <= 'Z') c = OLECHAR(c - 'A' + 'a');
  return text;
}

std::shared_ptr<MemberTable> MemberTable::Of(IDispatch* object) {
  CComPtr<ITypeInfo> info;
  UINT count = 0;
  // Without type information the caller gets an empty table of its own, not a shared one; Find
  // still works on it through GetIDsOfNames.
  if (FAILED(object->GetTypeInfoCount(&count)) || count == 0 ||
      FAILED(object->GetTypeInfo(0, LOCALE_USER_DEFAULT, &info)) || !info)
    return std::make_shared<MemberTable>();
  TYPEATTR* attr = nullptr;
  if (FAILED(info->GetTypeAttr(&attr)) || !attr) return std::make_shared<MemberTable>();
  TypeKey key;
  std::memcpy(key.data(), &attr->guid, key.size());
  info->ReleaseTypeAttr(attr);
  SharedTables& shared = Shared();
  // Held while the table is built, so two threads cannot describe the same type twice, and a table
  // is stored only once it is filled.
  std::lock_guard<std::mutex> held(shared.lock);
  std::shared_ptr<MemberTable>& table = shared.byType[key];
  if (!table) {
    auto made = std::make_shared<MemberTable>();
    made->Describe(info);
    table = std::move(made);
  }
  return table;
}

void MemberTable::Describe(ITypeInfo* info) {
  CComBSTR name;
  if (SUCCEEDED(info->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr)) && name)
    m_typeName.assign(name, SysStringLen(name));
  for (MemberDescription& member : DescribeMembers(info)) {
    MemberKinds& kinds = m_byId[member.id];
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
        // Counts the parameters a read cannot do without: with two parameters, one of them
        // optional, the result is 1.
        for (const ParameterDescription& param : member.parameters) required += param.optional ? 0 : 1;
        kinds.getRequired = required;
        break;
      }
      case INVOKE_PROPERTYPUT:
        kinds.put = true;
        if (!kinds.assign) kinds.assign = description;
        break;
      case INVOKE_PROPERTYPUTREF:
        kinds.putRef = true;
        if (!kinds.assign) kinds.assign = description;
        break;
    }
    // A hidden or restricted member is left out of m_names but stays in m_byId, so it can still be
    // found by name.
    if (!member.listed) continue;
    OleString text = WideOfUtf8(member.name);
    bool seen = false;
    // The get and the put of a property bring the same name, which is to be listed once.
    for (const OleString& known : m_names) seen = seen || known == text;
    if (!seen) m_names.push_back(text);
  }
}

std::optional<MemberKinds> MemberTable::Find(IDispatch* object, const OleString& name, HRESULT& failure) {
  failure = S_OK;
  OleString key = LowerCaseAscii(name);
  {
    std::lock_guard<std::mutex> held(m_lock);
    auto found = m_byName.find(key);
    if (found != m_byName.end()) return found->second;
  }
  // The object is called without the lock, so a slow lookup does not hold up other threads.
  OleString copy = name;
  LPOLESTR names[] = {copy.data()};
  DISPID id = DISPID_UNKNOWN;
  const HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
  // An unknown name leaves failure at S_OK, which tells it from a failed lookup. It is not cached,
  // so the object is asked again next time.
  if (hr == DISP_E_UNKNOWNNAME || hr == DISP_E_MEMBERNOTFOUND) return std::nullopt;
  if (FAILED(hr)) {
    failure = hr;
    return std::nullopt;
  }
  MemberKinds kinds = ById(id);
  std::lock_guard<std::mutex> held(m_lock);
  // If another thread stored the name in the meantime, emplace keeps that entry.
  m_byName.emplace(std::move(key), kinds);
  return kinds;
}

MemberKinds MemberTable::ById(DISPID id) const {
  auto found = m_byId.find(id);
  if (found != m_byId.end()) return found->second;
  // An id the type information does not list still gets a result, with just its id filled in.
  MemberKinds unknown;
  unknown.id = id;
  return unknown;
}
