// The parsed interface description: what the header writer and the type-library writer
// both work from. Everything keeps its declaration order and where it came from.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace idl {

struct SourcePosition {
  std::string file;
  int line = 0;
  int column = 0;
};

struct Guid {
  uint32_t data1 = 0;
  uint16_t data2 = 0;
  uint16_t data3 = 0;
  std::array<uint8_t, 8> data4{};

  // Upper-case registry form without braces: 00020400-0000-0000-C000-000000000046.
  std::string text() const;
  bool operator==(const Guid&) const = default;
};

enum class BaseType {
  Void,
  Long,
  Short,
  Int,
  Char,
  Byte,
  Float,
  Double,
  Bstr,
  VariantBool,
  Date,
  Variant,
  Hresult,
  Scode,
  Unknown,   // IUnknown, when the file does not define it itself
  Dispatch,  // IDispatch, likewise
  Named,     // a typedef'd enumeration or structure, or an interface of this file
};

enum class NamedKind { Unresolved, Enum, Interface, Struct };

struct TypeRef {
  BaseType base = BaseType::Void;
  bool is_unsigned = false;  // "unsigned long", "unsigned char", ...
  std::string name;          // for Named: the name as written
  NamedKind named_kind = NamedKind::Unresolved;
  size_t named_index = 0;  // index into Module::enums, Module::interfaces or Module::structs
  int pointer_level = 0;
  SourcePosition position;
};

struct EnumConstant {
  std::string name;
  int64_t value = 0;
  SourcePosition position;
};

// typedef [attributes] enum [tag] { ... } name;
struct Enum {
  std::string name;  // the typedef name
  std::string tag;   // empty when the enum has none
  std::optional<Guid> uuid;
  std::optional<std::string> helpstring;
  std::vector<EnumConstant> constants;
  SourcePosition position;
};

// One member of a structure; `array_size` for a fixed array such as `unsigned char b[8]`.
struct StructField {
  std::string name;
  TypeRef type;
  std::optional<uint32_t> array_size;
  SourcePosition position;
};

// typedef [attributes] struct [tag] { fields } name;
struct Struct {
  std::string name;  // the typedef name
  std::string tag;
  std::optional<Guid> uuid;
  std::optional<std::string> helpstring;
  std::vector<StructField> fields;
  SourcePosition position;
};

struct DefaultValue {
  bool is_string = false;
  int64_t integer = 0;
  std::string text;
};

struct Parameter {
  std::string name;
  TypeRef type;
  bool in = false;
  bool out = false;
  bool retval = false;
  bool optional = false;
  std::optional<DefaultValue> default_value;
  SourcePosition position;
};

enum class InvokeKind { Method, PropertyGet, PropertyPut, PropertyPutRef };

struct Method {
  std::string name;
  InvokeKind kind = InvokeKind::Method;
  std::optional<int32_t> id;
  std::optional<std::string> helpstring;
  bool restricted = false;
  bool hidden = false;
  TypeRef return_type;
  std::vector<Parameter> parameters;
  SourcePosition position;
};

enum class PointerDefault { None, Unique, Ref, Ptr };

struct Interface {
  std::string name;
  std::optional<Guid> uuid;
  std::optional<std::string> helpstring;
  bool object = false;
  bool dual = false;
  bool nonextensible = false;
  bool oleautomation = false;
  PointerDefault pointer_default = PointerDefault::None;
  // The base as written; base_index is set when the base is defined in this file.
  std::string base_name;
  std::optional<size_t> base_index;
  std::vector<Method> methods;
  SourcePosition position;
};

struct CoclassInterface {
  std::string name;
  size_t interface_index = 0;
  bool is_default = false;
  bool is_source = false;
  SourcePosition position;
};

struct Coclass {
  std::string name;
  std::optional<Guid> uuid;
  std::optional<std::string> helpstring;
  std::vector<CoclassInterface> interfaces;
  SourcePosition position;
};

enum class DeclarationKind { Enum, Interface, Coclass, Struct };

// One declaration, by kind and index into the matching list of Module.
struct DeclarationRef {
  DeclarationKind kind;
  size_t index;
  bool operator==(const DeclarationRef&) const = default;
};

struct Library {
  std::string name;
  std::optional<Guid> uuid;
  uint16_t version_major = 0;
  uint16_t version_minor = 0;
  std::optional<std::string> helpstring;
  std::optional<uint32_t> lcid;
  std::vector<std::string> importlibs;
  std::vector<DeclarationRef> items;  // what the library block declares, in order
  SourcePosition position;
};

struct Module {
  std::string file;
  std::vector<std::string> imports;
  std::vector<Enum> enums;
  std::vector<Interface> interfaces;
  std::vector<Coclass> coclasses;
  std::vector<Struct> structs;
  std::optional<Library> library;
  std::vector<DeclarationRef> declarations;  // every declaration, inside the library or not

  const Enum* find_enum(const std::string& name) const;
  const Interface* find_interface(const std::string& name) const;
  const Struct* find_struct(const std::string& name) const;
};

}  // namespace idl
