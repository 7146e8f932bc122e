// write_stubs TYPELIB OUTPUT: writes the .pyi stub of the quenbrook module for the classes of
// a type library: the module's own names, one class per dispatch interface (its properties,
// its methods, the puts of properties that take arguments as SetNAME), the enumeration
// constants, and Dispatch answering the default interface of each class for its ProgID
// ("Quenbrook.VellumTag": the library's name without "Lib", then the class's) and its
// class ID. Run at build time, so the stub lists whatever the type library holds.
#include <atlbase.h>
#include <ole2.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/automation/automation_text.h"
#include "host/automation/member_description.h"
#include "host/automation/type_library.h"
#include "host/python/python_signature.h"

namespace {

constexpr const char* kModulePart = R"py(import datetime
import os
from typing import Any, Iterator, Literal, overload

class error(Exception):
    """A call that failed, as Python's COM client reports it."""
    args: tuple[int, str | None, tuple[int, str | None, str | None, str | None, int, int] | None, int | None]
    hresult: int
    strerror: str | None
    excepinfo: tuple[int, str | None, str | None, str | None, int, int] | None
    argerror: int | None
    description: str
    source: str
    helpfile: str
    helpcontext: int
    scode: int

class MissingArgument: ...

Missing: MissingArgument

class Proxy:
    """An automation object reached by late binding."""
    def __getattr__(self, name: str) -> Any: ...
    def __setattr__(self, name: str, value: Any) -> None: ...
    def __call__(self, *args: Any) -> Any: ...
    def __getitem__(self, index: Any) -> Any: ...
    def __setitem__(self, index: Any, value: Any) -> None: ...
    def __len__(self) -> int: ...
    def __iter__(self) -> Iterator[Any]: ...
    def __dir__(self) -> list[str]: ...

class Member:
    """A method, or a property that takes arguments, of a quenbrook.Proxy."""
    def __call__(self, *args: Any, **kwargs: Any) -> Any: ...

class Enumerator:
    def __iter__(self) -> Enumerator: ...
    def __next__(self) -> Any: ...

)py";

std::string Documentation(ITypeLib* library, INT index, std::string* help = nullptr) {
  CComBSTR name, text;
  library->GetDocumentation(index, &name, &text, nullptr, nullptr);
  if (help) *help = Utf8Of(text);
  return Utf8Of(name);
}

std::string GuidText(const GUID& guid) {
  OLECHAR text[40] = {};
  StringFromGUID2(guid, text, 40);
  std::string out;
  for (const OLECHAR* c = text; *c; ++c) out += static_cast<char>(*c);
  return out;
}

// A name the stub can use for a type: the library's own classes by name, any other
// interface as a Proxy.
std::string Known(const std::string& type, const std::set<std::string>& classes) {
  if (type == "Any" || type.find_first_of(" .[") != std::string::npos) return type;
  static const std::set<std::string> builtins = {"int", "float", "bool", "str", "bytes", "None"};
  if (builtins.contains(type) || classes.contains(type)) return type;
  return "Proxy";
}

std::string Parameters(const PythonMember& member, const std::set<std::string>& classes, size_t count) {
  std::string text = "self";
  for (size_t i = 0; i < count; ++i) {
    const PythonParameter& param = member.parameters[i];
    text += ", " + param.name + ": " + Known(param.type, classes) + (param.optional ? " = ..." : "");
  }
  return text;
}

void WriteDocstring(std::ostream& out, const std::string& help, const char* indent) {
  if (!help.empty()) out << indent << "\"\"\"" << help << "\"\"\"\n";
}

void WriteClass(std::ostream& out, ITypeLib* library, UINT index, const std::set<std::string>& classes) {
  CComPtr<ITypeInfo> info;
  if (FAILED(library->GetTypeInfo(index, &info))) return;
  std::string help;
  const std::string name = Documentation(library, static_cast<INT>(index), &help);
  out << "class " << name << "(Proxy):\n";
  WriteDocstring(out, help, "    ");
  std::map<MEMBERID, std::vector<MemberDescription>> byId;
  std::vector<MEMBERID> order;
  for (MemberDescription& member : DescribeMembers(info)) {
    if (!byId.contains(member.id)) order.push_back(member.id);
    byId[member.id].push_back(std::move(member));
  }
  for (MEMBERID id : order) {
    const std::vector<MemberDescription>& forms = byId[id];
    std::optional<PythonMember> getForm, putForm, callForm;
    for (const MemberDescription& form : forms) {
      if (form.kind == INVOKE_FUNC)
        callForm = PythonMemberOf(form);
      else if (form.kind == INVOKE_PROPERTYGET)
        getForm = PythonMemberOf(form);
      else if (!putForm)
        putForm = PythonMemberOf(form);
    }
    const PythonMember* get = getForm ? &*getForm : nullptr;
    const PythonMember* put = putForm ? &*putForm : nullptr;
    const PythonMember* call = callForm ? &*callForm : nullptr;
    const MemberDescription& first = forms.front();
    if (id == DISPID_NEWENUM) {
      out << "    def __iter__(self) -> Iterator[Any]: ...\n";
      continue;
    }
    if (!first.listed) continue;
    if (call) {
      out << "    def " << call->name << "(" << Parameters(*call, classes, call->parameters.size()) << ") -> "
          << Known(call->returns, classes) << ":\n";
      WriteDocstring(out, call->help, "        ");
      out << "        ...\n";
    } else if ((get && !get->parameters.empty()) || (!get && put && put->parameters.size() > 1)) {
      if (get) {
        out << "    def " << get->name << "(" << Parameters(*get, classes, get->parameters.size()) << ") -> "
            << Known(get->returns, classes) << ":\n";
        WriteDocstring(out, get->help, "        ");
        out << "        ...\n";
      }
      if (put)
        out << "    def Set" << put->name << "(" << Parameters(*put, classes, put->parameters.size())
            << ") -> None: ...\n";
    } else if (get && !put) {
      out << "    @property\n    def " << get->name << "(self) -> " << Known(get->returns, classes) << ":\n";
      WriteDocstring(out, get->help, "        ");
      out << "        ...\n";
    } else if (get || put) {
      const PythonMember& form = get ? *get : *put;
      const std::string type = get ? Known(get->returns, classes) : Known(put->parameters.back().type, classes);
      out << "    " << form.name << ": " << type << (get ? "" : "  # can be assigned, not read") << "\n";
    }
    if (id == DISPID_VALUE && get && !get->parameters.empty()) {
      out << "    def __getitem__(self, " << get->parameters.front().name << ": "
          << Known(get->parameters.front().type, classes) << ") -> " << Known(get->returns, classes) << ": ...\n";
      out << "    def __call__(" << Parameters(*get, classes, get->parameters.size()) << ") -> "
          << Known(get->returns, classes) << ": ...\n";
    }
    if (first.name == "Count" && get && get->parameters.empty()) out << "    def __len__(self) -> int: ...\n";
  }
  out << "\n";
}

void WriteConstants(std::ostream& out, ITypeLib* library) {
  out << "class Constants:\n    \"\"\"The enumeration constants of the type libraries of the objects made.\"\"\"\n";
  ForEachConstant(library, [&](BSTR name, const VARIANT&) { out << "    " << Utf8Of(name) << ": int\n"; });
  out << "\nconstants: Constants\n\n";
}

// The default interface of each class, by ProgID and class ID.
void WriteDispatch(std::ostream& out, ITypeLib* library, const std::set<std::string>& classes) {
  std::string stem = Documentation(library, -1);
  if (stem.size() > 3 && stem.ends_with("Lib")) stem.resize(stem.size() - 3);
  ForEachType(library, TKIND_COCLASS, [&](UINT i, ITypeInfo* info) {
    TYPEATTR* attr = nullptr;
    if (FAILED(info->GetTypeAttr(&attr)) || !attr) return;
    const GUID clsid = attr->guid;
    const WORD implemented = attr->cImplTypes;
    info->ReleaseTypeAttr(attr);
    for (UINT j = 0; j < implemented; ++j) {
      INT flags = 0;
      HREFTYPE reference = 0;
      CComPtr<ITypeInfo> target;
      CComBSTR name;
      if (FAILED(info->GetImplTypeFlags(j, &flags)) || !(flags & IMPLTYPEFLAG_FDEFAULT) ||
          (flags & IMPLTYPEFLAG_FSOURCE) || FAILED(info->GetRefTypeOfImplType(j, &reference)) ||
          FAILED(info->GetRefTypeInfo(reference, &target)) ||
          FAILED(target->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr)))
        continue;
      const std::string type = Known(Utf8Of(name), classes);
      out << "@overload\ndef Dispatch(progid_or_clsid: Literal[\"" << stem << "." << Documentation(library, i)
          << "\", \"" << GuidText(clsid) << "\"]) -> " << type << ": ...\n";
      break;
    }
  });
  out << "@overload\ndef Dispatch(progid_or_clsid: str) -> Proxy: ...\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: write_stubs TYPELIB OUTPUT\n");
    return 2;
  }
  std::basic_string<OLECHAR> path;
  for (const char* c = argv[1]; *c; ++c) path += static_cast<OLECHAR>(static_cast<unsigned char>(*c));
  CComPtr<ITypeLib> library;
  const HRESULT hr = LoadTypeLibEx(path.c_str(), REGKIND_NONE, &library);
  if (FAILED(hr) || !library) {
    std::fprintf(stderr, "write_stubs: cannot load %s (0x%08X)\n", argv[1], static_cast<unsigned>(hr));
    return 1;
  }
  std::set<std::string> classes;
  std::vector<UINT> interfaces;
  ForEachType(library, TKIND_DISPATCH, [&](UINT i, ITypeInfo*) {
    classes.insert(Documentation(library, static_cast<INT>(i)));
    interfaces.push_back(i);
  });
  std::ostringstream out;
  out << "# The quenbrook module, for type checkers and editors: written by write_stubs from the type library "
      << Documentation(library, -1) << " at build time.\n";
  out << kModulePart;
  for (UINT i : interfaces) WriteClass(out, library, i, classes);
  WriteConstants(out, library);
  WriteDispatch(out, library, classes);
  std::ofstream file(argv[2], std::ios::binary | std::ios::trunc);
  file << out.str();
  file.close();
  if (!file) {
    std::fprintf(stderr, "write_stubs: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
