// What a type library says of an automation member, in Python's terms: its parameters
// (names, types, defaults as Python literals), what it answers and its help string. Plain
// C++ on the platform's type information, shared by the extension module (keyword
// arguments, __doc__, __signature__) and the stub writer that runs at build time.
#pragma once
#include <oaidl.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

struct ParameterDescription {
  std::string name;                  // as the type library names it
  std::string type;                  // a Python annotation ("int", "str | os.PathLike[str]")
  bool optional = false;             // may be left out
  std::optional<std::string> value;  // the default as a Python literal ("True", "-1")
};

struct MemberDescription {
  MEMBERID id = MEMBERID_NIL;
  INVOKEKIND kind = INVOKE_FUNC;
  std::string name, help;
  std::vector<ParameterDescription> parameters;  // without the return value
  std::string returns = "None";                  // the Python annotation of the result
  bool listed = true;                            // neither restricted nor hidden
};

// Every member of `info`, in the order the type information lists them.
std::vector<MemberDescription> DescribeMembers(ITypeInfo* info);

// The Python annotation of a type the type information describes.
std::string PythonTypeOf(ITypeInfo* info, const TYPEDESC& type, bool argument);

// "Name(a: int, b: bool = True) -> IVellumFrame", and the help string below it.
std::string SignatureText(const MemberDescription& member);
std::string DocumentationText(const MemberDescription& member);

// UTF-8 of a BSTR (null is empty).
std::string Utf8Of(BSTR text);

// Calls `visit` with the index and type information of each type of `kind` in the library.
void ForEachType(ITypeLib* library, TYPEKIND kind, const std::function<void(UINT, ITypeInfo*)>& visit);
// Calls `visit` with the name and value of each enumeration constant of the library.
void ForEachConstant(ITypeLib* library, const std::function<void(BSTR, const VARIANT&)>& visit);
