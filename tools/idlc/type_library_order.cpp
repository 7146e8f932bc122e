/*
 * Orders type library entries by a depth-first walk. Run goes through the items of the library
 * block, and the Add methods call one another for whatever an item refers to, appending to the
 * shared entries_. Those that append check Present first, which keeps entries unique and ends the
 * recursion when interfaces refer to each other.
 */
#include "type_library_order.h"

#include <algorithm>

namespace idl {

namespace {

class OrderBuilder {
 public:
  explicit OrderBuilder(const Module& module) : module_(module) {}

  // Moves the result out, so a builder serves for one run. A module without a library block gives
  // an empty list.
  std::vector<TypeLibraryEntry> Run() {
    if (!module_.library) return {};
    for (const DeclarationRef& item : module_.library->items) {
      switch (item.kind) {
        case DeclarationKind::Enum: AddEnum(item.index); break;
        case DeclarationKind::Interface: AddInterface(item.index); break;
        case DeclarationKind::Coclass: AddCoclass(item.index); break;
        case DeclarationKind::Struct: AddRecord(item.index); break;
      }
    }
    return std::move(entries_);
  }

 private:
  bool Present(EntryKind kind, size_t index) const {
    return std::find(entries_.begin(), entries_.end(), TypeLibraryEntry{kind, index}) != entries_.end();
  }

  void AddCoclass(size_t index) {
    if (Present(EntryKind::Coclass, index)) return;
    entries_.push_back({EntryKind::Coclass, index});
    for (const CoclassInterface& item : module_.coclasses[index].interfaces) AddInterface(item.interface_index);
  }

  void AddInterface(size_t index) {
    if (Present(EntryKind::Interface, index)) return;
    const Interface& itf = module_.interfaces[index];
    // The base goes in first, together with everything it pulls in.
    if (itf.base_index) AddInterface(*itf.base_index);
    // Listed before its members' types, so a member referring back to it finds it present.
    entries_.push_back({EntryKind::Interface, index});
    for (const Method& method : itf.methods) {
      AddType(method.return_type);
      for (const Parameter& parameter : method.parameters) AddType(parameter.type);
    }
  }

  void AddEnum(size_t index) {
    if (Present(EntryKind::Alias, index)) return;
    // Pushed as a pair with nothing between: the type library builder looks for the enumeration at
    // the alias's position plus one. It also makes checking for the alias enough.
    entries_.push_back({EntryKind::Alias, index});
    entries_.push_back({EntryKind::Enum, index});
  }

  void AddRecord(size_t index) {
    if (Present(EntryKind::Record, index)) return;
    entries_.push_back({EntryKind::Record, index});
    for (const StructField& field : module_.structs[index].fields) AddType(field.type);
  }

  // Pointer levels make no difference here, and an unresolved name adds nothing.
  void AddType(const TypeRef& type) {
    if (type.base != BaseType::Named) return;
    if (type.named_kind == NamedKind::Enum) AddEnum(type.named_index);
    if (type.named_kind == NamedKind::Interface) AddInterface(type.named_index);
    if (type.named_kind == NamedKind::Struct) AddRecord(type.named_index);
  }

  const Module& module_;
  std::vector<TypeLibraryEntry> entries_;
};

}  // namespace

std::vector<TypeLibraryEntry> TypeLibraryOrder(const Module& module) { return OrderBuilder(module).Run(); }

}  // namespace idl
