// What a late-bound host reads of an object's type library: the library itself, its types
// by kind and its enumeration constants (ID3_TITLE, ID3_FIELD_TEXT, ...).
#pragma once
#include <qbplatform.h>
#include <atlbase.h>
#include <oaidl.h>

#include <functional>
#include <map>
#include <string>

// The type library `object` answers its type information from; null without one.
CComPtr<ITypeLib> TypeLibraryOf(IDispatch* object);

// Calls `visit` with the index and type information of each type of `kind` in the library.
void ForEachType(ITypeLib* library, TYPEKIND kind, const std::function<void(UINT, ITypeInfo*)>& visit);
// Calls `visit` with the name and value of each enumeration constant of the library.
void ForEachConstant(ITypeLib* library, const std::function<void(BSTR, const VARIANT&)>& visit);

// Every enumeration constant of the library `object` answers from, by name (UTF-8).
std::map<std::string, LONG> EnumerationConstants(IDispatch* object);
