// How the model is spelled in C++: types, accessor names, GUID names and initializers.
#pragma once
#include <string>

#include "idl_model.h"

namespace idl {

// The type without its pointer stars: LONG, BSTR, eID3FrameTypes, IVellumFrame, ...
std::string CppTypeName(const TypeRef& type);

// A declaration of a parameter or variable: "IVellumFrame **pVal".
std::string CppDeclaration(const TypeRef& type, const std::string& name);

// get_X, put_X and putref_X for property accessors; the plain name for methods.
std::string CppMemberName(const Method& method);

// The brace initializer of a GUID constant: {0x65EA8F07, 0x8532, 0x4412, {0xAE, ...}}.
std::string CppGuidInitializer(const Guid& guid);

// The names of the GUID constants: IID_X, CLSID_X, LIBID_X, and GUID_X for an enumeration.
std::string InterfaceGuidName(const Interface& itf);
std::string CoclassGuidName(const Coclass& coclass);
std::string LibraryGuidName(const Library& library);
std::string EnumGuidName(const Enum& e);

}  // namespace idl
