// A type library as the MSFT writer takes it: every entry, member and reference spelled out,
// in the values the file holds. Built from the parse model (type_library_builder.h).
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "idl_model.h"

namespace tlb {

// Automation type codes (VARTYPE values).
enum class Vt : uint16_t {
  Empty = 0,
  I2 = 2,
  I4 = 3,
  R4 = 4,
  R8 = 5,
  Cy = 6,
  Date = 7,
  Bstr = 8,
  Dispatch = 9,
  Error = 10,
  Bool = 11,
  Variant = 12,
  Unknown = 13,
  I1 = 16,
  UI1 = 17,
  UI2 = 18,
  UI4 = 19,
  I8 = 20,
  UI8 = 21,
  Int = 22,
  UInt = 23,
  Void = 24,
  Hresult = 25,
  Ptr = 26,
  SafeArray = 27,
  CArray = 28,
  UserDefined = 29,
};

enum class TypeKind : uint32_t { Enum = 0, Record, Module, Interface, Dispatch, Coclass, Alias, Union };

// A type this library refers to: one of its own entries, or a type of an imported library.
struct Target {
  bool imported = false;
  size_t index = 0;  // into Library::entries or Library::imported_types
  bool operator==(const Target&) const = default;
};

struct Type {
  Vt vt = Vt::Empty;
  std::vector<Type> inner;  // one element for Ptr, SafeArray and CArray
  Target target;            // UserDefined
  uint32_t elements = 0;    // CArray: one dimension, from 0
};

struct Value {
  Vt vt = Vt::Empty;
  int64_t integer = 0;
  std::string text;  // Bstr
};

struct Param {
  std::optional<std::string> name;
  Type type;
  uint16_t flags = 0;  // PARAMFLAG_
  std::optional<Value> default_value;
};

struct Func {
  std::string name;
  int32_t memid = 0;
  uint32_t invkind = 1;   // INVOKEKIND
  uint32_t funckind = 1;  // FUNCKIND: pure virtual
  uint32_t callconv = 4;  // CC_STDCALL
  uint16_t flags = 0;     // FUNCFLAG_
  std::optional<std::string> help;
  Type result;
  std::vector<Param> params;
  int vtable_slot = 0;
};

struct Var {
  std::string name;
  int32_t memid = 0;
  uint16_t flags = 0;    // VARFLAG_
  uint32_t varkind = 2;  // VARKIND: a constant, or 0 for a record's field
  Type type;
  Value value;          // a constant
  uint32_t offset = 0;  // a field: its byte offset in the record
  std::optional<std::string> help;
};

struct Impl {
  Target target;
  int32_t flags = 0;  // IMPLTYPEFLAG_
};

struct Entry {
  TypeKind kind = TypeKind::Enum;
  std::string name;
  std::optional<idl::Guid> guid;
  uint16_t flags = 0;  // TYPEFLAG_
  std::optional<std::string> help;
  uint16_t version_major = 0;
  uint16_t version_minor = 0;
  uint32_t size_instance = 0;
  uint16_t alignment = 0;
  int vtable_slots = 0;
  std::vector<Func> funcs;
  std::vector<Var> vars;
  // A coclass: its interfaces. An interface: its base (one entry, flags unused).
  std::vector<Impl> impls;
  Type alias;  // TypeKind::Alias
};

struct ImportedLibrary {
  idl::Guid libid;
  uint16_t version_major = 0;
  uint16_t version_minor = 0;
  uint32_t lcid = 0;
  std::string file;
};

struct ImportedType {
  size_t library = 0;  // into Library::imports
  std::string name;
  idl::Guid guid;
  TypeKind kind = TypeKind::Interface;
};

struct Library {
  std::string name;
  idl::Guid libid;
  uint16_t version_major = 0;
  uint16_t version_minor = 0;
  uint32_t lcid = 0;
  uint32_t syskind = 1;  // SYS_WIN32
  uint16_t flags = 0;    // LIBFLAG_
  std::optional<std::string> help;
  std::optional<std::string> help_file;
  std::vector<ImportedLibrary> imports;
  std::vector<ImportedType> imported_types;
  std::vector<Entry> entries;
};

}  // namespace tlb
