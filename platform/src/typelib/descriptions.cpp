/*
 * Builds type descriptions and default values as plain OLE structures whose inner pointers lead
 * into the storage object that made them. Fill and Copy walk a nested type recursively, one from
 * the library's own data and the other from another type info's description, and put each inner
 * level into the storage. Values take one path: CopyDefault turns a VARIANT into ValueData and
 * passes it to Default, which writes it out through SetValue. The containers never move an element
 * once its address is handed out, so results stay valid until the storage is destroyed, and that
 * also frees the strings.
 */
#include "descriptions.h"

#include <cstring>
#include <new>

namespace quenbrook::typelib {
namespace {

// `out` is overwritten without being cleared, so it must not own anything yet. A type not listed
// keeps its tag with a zero payload.
void SetValue(const ValueData& value, VARIANT& out) {
  std::memset(&out, 0, sizeof out);
  out.vt = value.vt;
  switch (value.vt) {
    case VT_I1: out.cVal = CHAR(value.integer); break;
    case VT_UI1: out.bVal = BYTE(value.integer); break;
    case VT_I2: out.iVal = SHORT(value.integer); break;
    case VT_BOOL: out.boolVal = VARIANT_BOOL(value.integer); break;
    case VT_UI2: out.uiVal = USHORT(value.integer); break;
    case VT_I4:
    case VT_INT:
    case VT_ERROR: out.lVal = LONG(value.integer); break;
    case VT_UI4:
    case VT_UINT: out.ulVal = ULONG(value.integer); break;
    case VT_I8:
    case VT_UI8:
    case VT_CY: out.llVal = value.integer; break;
    case VT_R4: out.fltVal = FLOAT(value.real); break;
    case VT_R8:
    case VT_DATE: out.dblVal = value.real; break;
    case VT_BSTR:
      out.bstrVal = SysAllocStringLen(value.text.data(), UINT(value.text.size()));
      // If the string cannot be allocated, the value becomes empty instead of a VT_BSTR with a
      // null pointer. The caller gets no other sign of the failure.
      if (!out.bstrVal) out.vt = VT_EMPTY;
      break;
    default: break;
  }
}

// Strings are the only payload SetValue allocates, so nothing else needs freeing.
void ClearValue(VARIANT& value) {
  if (value.vt == VT_BSTR) SysFreeString(value.bstrVal);
  value.vt = VT_EMPTY;
}

}  // namespace

DescriptionStorage::~DescriptionStorage() {
  for (VARIANT& v : values_) ClearValue(v);
  for (PARAMDESCEX& d : defaults_) ClearValue(d.varDefaultValue);
}

ARRAYDESC* DescriptionStorage::Array(size_t dims) {
  // ARRAYDESC already holds one bound, so only the further ones add to the size: three dimensions
  // need two extra, and zero or one need none.
  size_t size = sizeof(ARRAYDESC) + (dims > 1 ? dims - 1 : 0) * sizeof(SAFEARRAYBOUND);
  arrays_.push_back(std::make_unique<std::byte[]>(size));
  std::memset(arrays_.back().get(), 0, size);
  return new (arrays_.back().get()) ARRAYDESC;
}

// Each level is written by one call, which recurses for the type inside it. A pointer to a pointer
// to VT_I4 puts two TYPEDESCs into types_, while the outermost one is the caller's `out`.
void DescriptionStorage::Fill(const TypeDescData& type, TYPEDESC& out) {
  std::memset(&out, 0, sizeof out);
  out.vt = type.vt;
  if (type.vt == VT_USERDEFINED) {
    out.hreftype = type.href;
  } else if (type.vt == VT_CARRAY && !type.inner.empty()) {
    ARRAYDESC* array = Array(type.bounds.size());
    Fill(type.inner.front(), array->tdescElem);
    array->cDims = USHORT(type.bounds.size());
    for (size_t d = 0; d < type.bounds.size(); ++d) array->rgbounds[d] = type.bounds[d];
    out.lpadesc = array;
  } else if (!type.inner.empty()) {
    // The recursion may append to types_ while `inner` is still in use. A deque keeps references
    // valid when it grows at the end; a vector would not.
    TYPEDESC& inner = types_.emplace_back();
    Fill(type.inner.front(), inner);
    out.lptdesc = &inner;
  }
}

VARIANT* DescriptionStorage::Value(const ValueData& value) {
  VARIANT& v = values_.emplace_back();
  SetValue(value, v);
  return &v;
}

PARAMDESCEX* DescriptionStorage::Default(const ValueData& value) {
  PARAMDESCEX& d = defaults_.emplace_back();
  d.cBytes = sizeof(PARAMDESCEX);
  SetValue(value, d.varDefaultValue);
  return &d;
}

// `href` translates a reference handle, because a handle has meaning only within the type info
// that gave it out. `depth` counts the levels already entered and bounds the recursion at 16,
// should the source describe an endless or circular type.
void DescriptionStorage::Copy(const TYPEDESC& from, TYPEDESC& out, const std::function<HREFTYPE(HREFTYPE)>& href,
                              int depth) {
  std::memset(&out, 0, sizeof out);
  out.vt = from.vt;
  if (from.vt == VT_USERDEFINED) {
    out.hreftype = href(from.hreftype);
  } else if (from.vt == VT_CARRAY && from.lpadesc && depth < 16) {
    ARRAYDESC* array = Array(from.lpadesc->cDims);
    Copy(from.lpadesc->tdescElem, array->tdescElem, href, depth + 1);
    array->cDims = from.lpadesc->cDims;
    for (USHORT d = 0; d < from.lpadesc->cDims; ++d) array->rgbounds[d] = from.lpadesc->rgbounds[d];
    out.lpadesc = array;
  } else if ((from.vt == VT_PTR || from.vt == VT_SAFEARRAY) && from.lptdesc && depth < 16) {
    TYPEDESC& inner = types_.emplace_back();
    Copy(*from.lptdesc, inner, href, depth + 1);
    out.lptdesc = &inner;
  } else if (from.vt == VT_PTR || from.vt == VT_SAFEARRAY || from.vt == VT_CARRAY) {
    // Reached when the inner description is missing or the nesting is too deep. Keeping VT_PTR
    // with a null lptdesc would make a reader follow the null pointer, so the level becomes
    // VT_VOID.
    out.vt = VT_VOID;
  }
}

PARAMDESCEX* DescriptionStorage::CopyDefault(const VARIANT& value) {
  ValueData data;
  data.vt = value.vt;
  switch (value.vt) {
    case VT_I1: data.integer = value.cVal; break;
    case VT_UI1: data.integer = value.bVal; break;
    case VT_I2: data.integer = value.iVal; break;
    case VT_BOOL: data.integer = value.boolVal; break;
    case VT_UI2: data.integer = value.uiVal; break;
    case VT_I4:
    case VT_INT:
    case VT_ERROR: data.integer = value.lVal; break;
    case VT_UI4:
    case VT_UINT: data.integer = value.ulVal; break;
    case VT_I8:
    case VT_UI8:
    case VT_CY: data.integer = value.llVal; break;
    case VT_R4: data.real = value.fltVal; break;
    case VT_R8:
    case VT_DATE: data.real = value.dblVal; break;
    case VT_BSTR:
      // A null BSTR leaves the text empty, and SetValue then allocates a string of length 0 for
      // it.
      if (value.bstrVal) data.text.assign(value.bstrVal, SysStringLen(value.bstrVal));
      break;
    // Types that ValueData does not carry here, such as by-reference values, arrays and objects,
    // become VT_EMPTY, so no foreign pointer is kept.
    default: data.vt = VT_EMPTY; break;
  }
  return Default(data);
}

// The zero fill gives each parameter no flags and a null default until it is filled in. Each call
// has its own block, so earlier results do not move.
ELEMDESC* DescriptionStorage::Params(size_t count) {
  if (count == 0) return nullptr;
  params_.push_back(std::make_unique<ELEMDESC[]>(count));
  std::memset(params_.back().get(), 0, sizeof(ELEMDESC) * count);
  return params_.back().get();
}

}  // namespace quenbrook::typelib
