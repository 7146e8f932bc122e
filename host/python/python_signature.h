// A member as Python shows it: the type library's description (host/automation/
// member_description.h) in Python's terms, its types as annotations ("int", "str |
// os.PathLike[str]") and its defaults as Python literals ("True", "-1"). Plain C++, shared by
// the extension module (__doc__, __signature__) and the stub writer that runs at build time.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "host/automation/member_description.h"

struct PythonParameter {
  std::string name;
  std::string type;                  // the annotation
  bool optional = false;             // may be left out
  std::optional<std::string> value;  // the default as a Python literal
};

struct PythonMember {
  std::string name, help;
  std::vector<PythonParameter> parameters;
  std::string returns = "None";  // the annotation of the result
};

PythonMember PythonMemberOf(const MemberDescription& member);
// The annotation of a type: an argument's text may be a path as well.
std::string PythonTypeOf(const TypeDescription& type, bool argument);

// "Name(a: int, b: bool = True) -> IVellumFrame", and the help string below it.
std::string SignatureText(const PythonMember& member);
std::string DocumentationText(const PythonMember& member);
