/*
 * Spells parts of the parsed model as C++ text: types, declarations, accessor names and GUID
 * constants. CppDeclaration builds on CppTypeName and adds the pointer stars. The functions keep
 * no state and check nothing, so they rely on names being as the parser recorded them.
 */
#include "cpp_names.h"

#include <cstdio>

namespace idl {

std::string CppTypeName(const TypeRef& type) {
  switch (type.base) {
    case BaseType::Void: return "void";
    case BaseType::Long: return type.is_unsigned ? "ULONG" : "LONG";
    case BaseType::Short: return type.is_unsigned ? "USHORT" : "SHORT";
    case BaseType::Int: return type.is_unsigned ? "UINT" : "INT";
    case BaseType::Char: return type.is_unsigned ? "UCHAR" : "CHAR";
    case BaseType::Byte: return "BYTE";
    case BaseType::Float: return "FLOAT";
    case BaseType::Double: return "DOUBLE";
    case BaseType::Bstr: return "BSTR";
    case BaseType::VariantBool: return "VARIANT_BOOL";
    case BaseType::Date: return "DATE";
    case BaseType::Variant: return "VARIANT";
    case BaseType::Hresult: return "HRESULT";
    case BaseType::Scode: return "SCODE";
    case BaseType::Unknown: return "IUnknown";
    case BaseType::Dispatch: return "IDispatch";
    // Enumerations, structures and interfaces of the description keep their written name. No
    // lookup happens, so this works before names are resolved too.
    case BaseType::Named: return type.name;
  }
  return type.name;
}

std::string CppDeclaration(const TypeRef& type, const std::string& name) {
  std::string text = CppTypeName(type) + " ";
  // A pointer_level of 0 appends nothing; 2 gives two stars directly before the name.
  text.append(static_cast<size_t>(type.pointer_level), '*');
  return text + name;
}

// The getter and setter of a property share one method.name, so the prefix is what keeps them
// apart as C++ members.
std::string CppMemberName(const Method& method) {
  switch (method.kind) {
    case InvokeKind::PropertyGet: return "get_" + method.name;
    case InvokeKind::PropertyPut: return "put_" + method.name;
    case InvokeKind::PropertyPutRef: return "putref_" + method.name;
    case InvokeKind::Method: break;
  }
  return method.name;
}

std::string CppGuidInitializer(const Guid& guid) {
  // The result has a fixed width of 78 characters plus the terminator, so it fits without
  // truncation.
  char buffer[128];
  std::snprintf(buffer, sizeof buffer,
                "{0x%08X, 0x%04X, 0x%04X, {0x%02X, 0x%02X, 0x%02X, 0x%02X, 0x%02X, 0x%02X, 0x%02X, 0x%02X}}",
                guid.data1, guid.data2, guid.data3, guid.data4[0], guid.data4[1], guid.data4[2], guid.data4[3],
                guid.data4[4], guid.data4[5], guid.data4[6], guid.data4[7]);
  return buffer;
}

// A prefix for each kind keeps the constants distinct even where a library and an interface share
// a name: LIBID_X and IID_X.
std::string InterfaceGuidName(const Interface& itf) { return "IID_" + itf.name; }
std::string CoclassGuidName(const Coclass& coclass) { return "CLSID_" + coclass.name; }
std::string LibraryGuidName(const Library& library) { return "LIBID_" + library.name; }
std::string EnumGuidName(const Enum& e) { return "GUID_" + e.name; }

}  // namespace idl
