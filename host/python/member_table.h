// What late binding knows of an object's members: the DISPID of each name, looked up once
// per type through GetIDsOfNames (which matches names without regard to case, so the
// table's key is the name in lower case), and from the type information what kind of
// member it is. Tables are shared by every object of one type (its interface's GUID); an
// object without type information gets a table of its own.
#pragma once
#include <oaidl.h>

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "host/python/member_description.h"
#include "host/python/text_conversion.h"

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
  // The table of `object`'s type. Call with the GIL held (it guards the tables).
  static std::shared_ptr<MemberTable> Of(IDispatch* object);

  // The member named `name` (any case); nullopt when the object has none by that name.
  // Other failures of GetIDsOfNames throw AutomationError.
  std::optional<MemberKinds> Find(IDispatch* object, const WideText& name);
  // The kinds recorded for a DISPID, or an undescribed entry.
  MemberKinds ById(DISPID id) const;
  const WideText& TypeName() const { return typeName_; }
  // The names of the members the type information lists, restricted ones left out.
  const std::vector<WideText>& Names() const { return names_; }

 private:
  void Describe(ITypeInfo* info);

  std::map<WideText, MemberKinds> byName_;
  std::map<DISPID, MemberKinds> byId_;
  WideText typeName_;
  std::vector<WideText> names_;
};

WideText LowerCaseAscii(WideText text);
