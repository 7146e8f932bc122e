// What late binding knows of an object's members: the DISPID of each name, looked up once
// per type through GetIDsOfNames (which matches names without regard to case, so the
// table's key is the name in lower case), and from the type information what kind of
// member it is. Tables are shared by every object of one type (its interface's GUID); an
// object without type information gets a table of its own. Safe to use from any thread.
#pragma once
#include <qbplatform.h>
#include <oaidl.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "host/automation/member_description.h"

struct MemberKinds {
  DISPID id = DISPID_UNKNOWN;
  bool described = false;  // the type information lists it; the flags below are known
  bool method = false, get = false, put = false, putRef = false;
  UINT getRequired = 0;  // arguments a property get cannot do without
  // What the type information says of the method or property get, and of the put.
  std::shared_ptr<const MemberDescription> call, assign;
  bool WriteOnly() const { return described && !method && !get && (put || putRef); }
};

class MemberTable {
 public:
  // The table of `object`'s type.
  static std::shared_ptr<MemberTable> Of(IDispatch* object);

  // The member named `name` (any case); nullopt when the object has none by that name
  // (`failure` S_OK) or when GetIDsOfNames failed otherwise (`failure` its status).
  std::optional<MemberKinds> Find(IDispatch* object, const OleString& name, HRESULT& failure);
  // The kinds recorded for a DISPID, or an undescribed entry.
  MemberKinds ById(DISPID id) const;
  const OleString& TypeName() const { return m_typeName; }
  // The names of the members the type information lists, restricted ones left out.
  const std::vector<OleString>& Names() const { return m_names; }

 private:
  void Describe(ITypeInfo* info);

  mutable std::mutex m_lock;  // guards m_byName, which grows as names are asked for
  std::map<OleString, MemberKinds> m_byName;
  std::map<DISPID, MemberKinds> m_byId;  // these three are set once, before the table is shared
  OleString m_typeName;
  std::vector<OleString> m_names;
};

OleString LowerCaseAscii(OleString text);
