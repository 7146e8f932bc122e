// What a type library says of an automation member: its parameters (names, types, whether
// they may be left out, defaults), what it answers and its help string, in the type
// information's own terms. A host words them for its language (the Python package's
// docstrings, signatures and stub: host/python/python_signature.h).
#pragma once
#include <oaidl.h>

#include <optional>
#include <string>
#include <vector>

// A parameter's or result's type with pointers and aliases resolved: a VARTYPE, an
// enumeration's (VT_I4, `enumeration`), an interface's or class's by `name`
// (VT_USERDEFINED), or VT_EMPTY where the type information says nothing usable.
struct TypeDescription {
  explicit TypeDescription(VARTYPE type = VT_EMPTY, bool isEnumeration = false)
      : vt(type), enumeration(isEnumeration) {}
  VARTYPE vt;
  bool enumeration;
  std::string name;            // VT_USERDEFINED: the type's name
  VARTYPE element = VT_EMPTY;  // VT_SAFEARRAY: the elements' type
};

// A default value: text (UTF-8), or a number (truth values as 0 and -1).
struct DefaultValue {
  bool text = false;
  std::string characters;
  double number = 0;
};

struct ParameterDescription {
  std::string name;  // as the type library names it ("value" for a put's)
  TypeDescription type;
  bool optional = false;              // may be left out
  std::optional<DefaultValue> value;  // the default, where it has one a host can show
};

struct MemberDescription {
  MEMBERID id = MEMBERID_NIL;
  INVOKEKIND kind = INVOKE_FUNC;
  std::string name, help;
  std::vector<ParameterDescription> parameters;        // without the return value
  TypeDescription returns = TypeDescription(VT_VOID);  // what it answers (VT_VOID: nothing)
  bool listed = true;                                  // neither restricted nor hidden
};

// Every member of `info`, in the order the type information lists them.
std::vector<MemberDescription> DescribeMembers(ITypeInfo* info);
