/*
 * Checks a parsed module and links its names: type references, base interfaces and coclass entries
 * get the index of what they name. Type names are collected first, so duplicates are reported
 * before any lookup, then structures, interfaces, coclasses and the library are checked in turn.
 * The first error throws IdlError with its source position, which can leave the module partly
 * resolved. The indexes point into the module's vectors, so those must not be reordered
 * afterwards.
 */
#include "idl_checks.h"

#include <map>
#include <set>
#include <tuple>

#include "idl_error.h"

namespace idl {

namespace {

const char* KindWord(InvokeKind kind) {
  switch (kind) {
    case InvokeKind::Method: return "method";
    case InvokeKind::PropertyGet: return "propget";
    case InvokeKind::PropertyPut: return "propput";
    case InvokeKind::PropertyPutRef: return "propputref";
  }
  return "method";
}

// Works on the caller's module through a reference and writes the results into it.
class Checker {
 public:
  explicit Checker(Module& module) : module_(module) {}

  void Run() {
    CollectTypeNames();
    for (size_t i = 0; i < module_.structs.size(); ++i) CheckStruct(i);
    for (size_t i = 0; i < module_.interfaces.size(); ++i) CheckInterface(i);
    for (Coclass& coclass : module_.coclasses) CheckCoclass(coclass);
    if (module_.library && !module_.library->uuid)
      throw IdlError(module_.library->position, "library '" + module_.library->name + "' has no uuid");
  }

 private:
  void DeclareName(const std::string& name, const SourcePosition& at) {
    // Enumerations, interfaces, coclasses and structures share one set of names, so an enumeration
    // and a structure cannot have the same name.
    if (!names_.insert(name).second) throw IdlError(at, "'" + name + "' is declared twice");
  }

  void CollectTypeNames() {
    for (const Enum& e : module_.enums) {
      DeclareName(e.name, e.position);
      // One set serves all enumerations, as the constants of unscoped C++ enumerations share a
      // scope. It is separate from the type names.
      for (const EnumConstant& constant : e.constants)
        if (!constants_.insert(constant.name).second)
          throw IdlError(constant.position, "enumeration constant '" + constant.name + "' is declared twice");
    }
    for (const Interface& i : module_.interfaces) DeclareName(i.name, i.position);
    for (const Coclass& c : module_.coclasses) DeclareName(c.name, c.position);
    for (const Struct& s : module_.structs) DeclareName(s.name, s.position);
  }

  // Fields may use the enumerations, interfaces (by pointer) and structures declared before.
  void CheckStruct(size_t index) {
    Struct& s = module_.structs[index];
    std::set<std::string> fields;
    for (StructField& field : s.fields) {
      if (!fields.insert(field.name).second)
        throw IdlError(field.position, "field '" + field.name + "' is declared twice in '" + s.name + "'");
      // Must come before the checks below, which read the named_kind and named_index it sets.
      Resolve(field.type);
      // A structure held by value needs its full definition first. For structure 2, a field of
      // structure 1 passes, while 2 itself or 3 is refused; a pointer to any of them passes.
      if (field.type.named_kind == NamedKind::Struct && field.type.named_index >= index &&
          field.type.pointer_level == 0)
        throw IdlError(field.position, "structure '" + field.type.name + "' must be defined before '" + s.name + "'");
      if (field.type.base == BaseType::Void && field.type.pointer_level == 0)
        throw IdlError(field.position, "field '" + field.name + "' cannot be void");
    }
  }

  std::optional<size_t> FindInterface(const std::string& name) const {
    for (size_t i = 0; i < module_.interfaces.size(); ++i)
      if (module_.interfaces[i].name == name) return i;
    return std::nullopt;
  }

  void Resolve(TypeRef& type) {
    // Built-in types need no lookup. Coclasses are not searched, so a coclass name used as a type
    // ends as undefined.
    if (type.base != BaseType::Named) return;
    for (size_t i = 0; i < module_.enums.size(); ++i) {
      if (module_.enums[i].name == type.name) {
        type.named_kind = NamedKind::Enum;
        type.named_index = i;
        return;
      }
    }
    for (size_t i = 0; i < module_.structs.size(); ++i) {
      if (module_.structs[i].name == type.name) {
        type.named_kind = NamedKind::Struct;
        type.named_index = i;
        return;
      }
    }
    if (auto index = FindInterface(type.name)) {
      type.named_kind = NamedKind::Interface;
      type.named_index = *index;
      if (type.pointer_level == 0)
        throw IdlError(type.position, "interface '" + type.name + "' can only be passed by pointer");
      return;
    }
    // The two interfaces every automation description builds on need no definition here.
    if (type.name == "IUnknown" || type.name == "IDispatch") {
      // Reached only when the module does not define the interface itself, since its own
      // definitions are searched first. The reference becomes a built-in type and gets no index.
      type.base = type.name == "IUnknown" ? BaseType::Unknown : BaseType::Dispatch;
      if (type.pointer_level == 0)
        throw IdlError(type.position, "interface '" + type.name + "' can only be passed by pointer");
      return;
    }
    throw IdlError(type.position, "undefined type '" + type.name + "'");
  }

  void CheckInterface(size_t index) {
    Interface& itf = module_.interfaces[index];
    if (!itf.uuid) throw IdlError(itf.position, "interface '" + itf.name + "' has no uuid");
    // Only IUnknown may stand without a base.
    if (itf.base_name.empty()) {
      if (itf.name != "IUnknown") throw IdlError(itf.position, "interface '" + itf.name + "' has no base interface");
    } else if (auto base = FindInterface(itf.base_name); base && *base < index) {
      // Requiring a lower index rules out cycles and an interface deriving from itself. For
      // IUnknown or IDispatch not defined in the module, base_index is left as it was.
      itf.base_index = base;
    } else if (base) {
      throw IdlError(itf.position, "base interface '" + itf.base_name + "' must be defined before '" + itf.name + "'");
    } else if (itf.base_name != "IUnknown" && itf.base_name != "IDispatch") {
      throw IdlError(itf.position, "undefined base interface '" + itf.base_name + "'");
    }

    // The kind is part of both keys, so a propget and a propput may share a name and an id, while
    // two propgets with id(1) in one interface are refused. Inherited members are not compared.
    std::set<std::pair<int32_t, InvokeKind>> ids;
    std::set<std::pair<std::string, InvokeKind>> members;
    for (Method& method : itf.methods) {
      Resolve(method.return_type);
      for (Parameter& parameter : method.parameters) Resolve(parameter.type);
      if (!members.insert({method.name, method.kind}).second)
        throw IdlError(method.position, std::string(KindWord(method.kind)) + " '" + method.name +
                                            "' is declared twice in interface '" + itf.name + "'");
      // Members without an id skip this check.
      if (method.id && !ids.insert({*method.id, method.kind}).second)
        throw IdlError(method.position, "id(" + std::to_string(*method.id) + ") is already used by another " +
                                            KindWord(method.kind) + " of interface '" + itf.name + "'");
    }
  }

  void CheckCoclass(Coclass& coclass) {
    if (!coclass.uuid) throw IdlError(coclass.position, "coclass '" + coclass.name + "' has no uuid");
    for (CoclassInterface& item : coclass.interfaces) {
      // A coclass may list any interface of the module, in any order, but IUnknown and IDispatch
      // get no special treatment here and must be defined to be listed.
      auto index = FindInterface(item.name);
      if (!index) throw IdlError(item.position, "undefined interface '" + item.name + "'");
      item.interface_index = *index;
    }
  }

  Module& module_;
  std::set<std::string> names_;
  std::set<std::string> constants_;
};

}  // namespace

// The checker and its name sets last for one call, so nothing carries over between modules.
void ResolveAndCheck(Module& module) { Checker(module).Run(); }

}  // namespace idl
