/*
 * Walks the type library that describes an object and collects its enumeration constants into a
 * map. Entries that cannot be read are skipped, and an object without type information gives an
 * empty map.
 */
#include "host/vellum/enumeration_names.h"

#include <atlbase.h>

#include "host/vellum/host_text.h"

std::map<std::string, LONG> EnumerationConstants(IDispatch* object) {
  std::map<std::string, LONG> values;
  CComPtr<ITypeInfo> info;
  CComPtr<ITypeLib> lib;
  UINT index = 0;
  if (FAILED(object->GetTypeInfo(0, LOCALE_USER_DEFAULT, &info)) || FAILED(info->GetContainingTypeLib(&lib, &index)))
    return values;
  for (UINT i = 0, n = lib->GetTypeInfoCount(); i < n; ++i) {
    TYPEKIND kind = TKIND_MAX;
    CComPtr<ITypeInfo> type;
    if (FAILED(lib->GetTypeInfoType(i, &kind)) || kind != TKIND_ENUM || FAILED(lib->GetTypeInfo(i, &type))) continue;
    TYPEATTR* attr = nullptr;
    if (FAILED(type->GetTypeAttr(&attr))) continue;
    // Copied out because ReleaseTypeAttr frees the structure.
    WORD vars = attr->cVars;
    type->ReleaseTypeAttr(attr);
    for (WORD v = 0; v < vars; ++v) {
      VARDESC* desc = nullptr;
      if (FAILED(type->GetVarDesc(v, &desc))) continue;
      CComBSTR name;
      VARIANT number;
      VariantInit(&number);
      // lpvarValue is a union member that holds a value only for VAR_CONST, so the kind is tested
      // first. If two enumerations share a name, the later one wins.
      if (desc->varkind == VAR_CONST && desc->lpvarValue &&
          SUCCEEDED(type->GetDocumentation(desc->memid, &name, nullptr, nullptr, nullptr)) &&
          SUCCEEDED(VariantChangeType(&number, desc->lpvarValue, 0, VT_I4)))
        values[Utf8(name)] = number.lVal;
      type->ReleaseVarDesc(desc);
    }
  }
  return values;
}
