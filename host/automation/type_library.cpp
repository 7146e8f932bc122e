/*
 * Reads a late-bound object's type library by callbacks: TypeLibraryOf finds the library,
 * ForEachType picks its types by kind, ForEachConstant runs that over the enumerations, and
 * EnumerationConstants gathers the results in a map. Entries that cannot be read are skipped
 * instead of ending the walk, and an object without a library gives an empty map.
 */
#include "host/automation/type_library.h"

#include "host/automation/automation_text.h"

CComPtr<ITypeLib> TypeLibraryOf(IDispatch* object) {
  CComPtr<ITypeInfo> info;
  CComPtr<ITypeLib> library;
  UINT index = 0;
  UINT count = 0;
  if (FAILED(object->GetTypeInfoCount(&count)) || count == 0 ||
      FAILED(object->GetTypeInfo(0, LOCALE_USER_DEFAULT, &info)) || !info ||
      FAILED(info->GetContainingTypeLib(&library, &index)))
    return nullptr;
  return library;
}

void ForEachType(ITypeLib* library, TYPEKIND kind, const std::function<void(UINT, ITypeInfo*)>& visit) {
  for (UINT i = 0, n = library->GetTypeInfoCount(); i < n; ++i) {
    TYPEKIND found = TKIND_MAX;
    CComPtr<ITypeInfo> info;
    if (SUCCEEDED(library->GetTypeInfoType(i, &found)) && found == kind && SUCCEEDED(library->GetTypeInfo(i, &info)))
      visit(i, info);
  }
}

void ForEachConstant(ITypeLib* library, const std::function<void(BSTR, const VARIANT&)>& visit) {
  ForEachType(library, TKIND_ENUM, [&](UINT, ITypeInfo* info) {
    TYPEATTR* attr = nullptr;
    if (FAILED(info->GetTypeAttr(&attr)) || !attr) return;
    // Copied out first, since attr may not be read after ReleaseTypeAttr.
    const WORD count = attr->cVars;
    info->ReleaseTypeAttr(attr);
    for (WORD v = 0; v < count; ++v) {
      VARDESC* desc = nullptr;
      if (FAILED(info->GetVarDesc(v, &desc)) || !desc) continue;
      CComBSTR name;
      // Name and value are lent to visit for the call alone: both are released before the next
      // constant.
      if (desc->varkind == VAR_CONST && desc->lpvarValue &&
          SUCCEEDED(info->GetDocumentation(desc->memid, &name, nullptr, nullptr, nullptr)) && name)
        visit(name, *desc->lpvarValue);
      info->ReleaseVarDesc(desc);
    }
  });
}

std::map<std::string, LONG> EnumerationConstants(IDispatch* object) {
  std::map<std::string, LONG> values;
  CComPtr<ITypeLib> library = TypeLibraryOf(object);
  if (!library) return values;
  ForEachConstant(library, [&](BSTR name, const VARIANT& value) {
    VARIANT number;  // a number needs no clearing
    VariantInit(&number);
    // A value that does not convert to a 32-bit integer is left out; of two constants with one
    // name the later wins.
    if (SUCCEEDED(VariantChangeType(&number, &value, 0, VT_I4))) values[Utf8Of(name)] = number.lVal;
  });
  return values;
}
