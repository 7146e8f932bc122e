// The order in which the type library lists its type descriptions, as the established IDL
// compilers produce it: the library block is walked in order and every declaration pulls in
// what it refers to right after itself.
#pragma once
#include <vector>

#include "idl_model.h"

namespace idl {

enum class EntryKind {
  Coclass,    // index into Module::coclasses
  Interface,  // index into Module::interfaces
  Alias,      // the typedef name of Module::enums[index]
  Enum,       // the enumeration itself, right after its alias
  Record,     // index into Module::structs
};

struct TypeLibraryEntry {
  EntryKind kind;
  size_t index;
  bool operator==(const TypeLibraryEntry&) const = default;
};

// A coclass comes first, then its interfaces. An interface comes after its base (when this
// file defines it) and before every type its members use, in member and parameter order.
// Each entry appears once. Declarations outside the library appear only when referenced.
std::vector<TypeLibraryEntry> TypeLibraryOrder(const Module& module);

}  // namespace idl
