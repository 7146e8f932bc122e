// VariantChangeType(Ex): converting a value to another VARIANT type.
//
// The source is first reduced to the value it stands for (references followed), the
// result is built on the side, and only then replaces the destination, so that the source
// may be the destination or what the destination refers to.
#include "date_text.h"
#include "number_text.h"
#include "variant_types.h"
#include "variant_value.h"

#include <winnls.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

using number_text::Number;

// How deep value properties returning objects are followed before giving up.
constexpr int kMaxValuePropertyDepth = 4;

// Passed by reference down the whole conversion. Each object whose value property is followed gets
// a new copy with depth one higher; lcid is only handed on to that property call.
struct Context {
  LCID lcid;
  USHORT flags;
  int depth;
};

// A bad target is refused here with DISP_E_BADVARTYPE, before the source is read; a valid target
// that the source cannot reach fails later with DISP_E_TYPEMISMATCH. VT_VARIANT is let through
// although no value has that type, because Convert takes it as a request for a plain copy.
bool IsValidTarget(VARTYPE vt) {
  if (vt & (VT_BYREF | VT_VECTOR | VT_RESERVED)) return false;
  const VARTYPE base = vt & VT_TYPEMASK;
  if (vt & VT_ARRAY) return variant_types::ElementSize(base) != 0;
  return base == VT_VARIANT || variant_types::IsValueType(base);
}

// Using floor keeps the fraction between 0 and 1 for negative values too, so ties go to the even
// neighbour on both sides of zero: 2.5 gives 2, 3.5 gives 4, and -2.5 has floor -3, which is odd,
// so it gives -2. NaN and infinities come out unchanged for the callers' range checks to refuse.
double RoundHalfEven(double value) {
  const double floor = std::floor(value);
  const double fraction = value - floor;
  if (fraction > 0.5) return floor + 1;
  if (fraction < 0.5) return floor;
  return std::fmod(floor, 2.0) == 0 ? floor : floor + 1;
}

// Powers of two are exact as doubles, whereas INT64_MAX and UINT64_MAX would round up to them. The
// range checks therefore use these as exclusive upper bounds.
constexpr double kTwoTo63 = 9223372036854775808.0;
constexpr double kTwoTo64 = 18446744073709551616.0;

// Rounds if needed, then checks the range; on overflow *out is left untouched.
HRESULT ToSigned(const Number& n, int64_t min, int64_t max, int64_t* out) {
  int64_t value;
  switch (n.kind) {
    case Number::Kind::Signed: value = n.i; break;
    case Number::Kind::Unsigned:
      // The comparison is made unsigned, before the cast, since a value above INT64_MAX would
      // otherwise turn negative and could pass the check below. It relies on max not being
      // negative.
      if (n.u > static_cast<uint64_t>(max)) return DISP_E_OVERFLOW;
      value = static_cast<int64_t>(n.u);
      break;
    default: {
      const double rounded = RoundHalfEven(n.d);
      // Must come before the cast, which is undefined for a double outside the integer's range.
      // The negated form also catches NaN, for which both comparisons are false.
      if (!(rounded >= -kTwoTo63 && rounded < kTwoTo63)) return DISP_E_OVERFLOW;
      value = static_cast<int64_t>(rounded);
    }
  }
  if (value < min || value > max) return DISP_E_OVERFLOW;
  *out = value;
  return S_OK;
}

HRESULT ToUnsigned(const Number& n, uint64_t max, uint64_t* out) {
  uint64_t value;
  switch (n.kind) {
    case Number::Kind::Signed:
      if (n.i < 0) return DISP_E_OVERFLOW;
      value = static_cast<uint64_t>(n.i);
      break;
    case Number::Kind::Unsigned: value = n.u; break;
    default: {
      const double rounded = RoundHalfEven(n.d);
      // The sign is tested after rounding, so -0.5 becomes 0 and is accepted, while -0.6 becomes
      // -1 and overflows.
      if (!(rounded >= 0 && rounded < kTwoTo64)) return DISP_E_OVERFLOW;
      value = static_cast<uint64_t>(rounded);
    }
  }
  if (value > max) return DISP_E_OVERFLOW;
  *out = value;
  return S_OK;
}

double ToDouble(const Number& n) {
  switch (n.kind) {
    case Number::Kind::Signed: return static_cast<double>(n.i);
    case Number::Kind::Unsigned: return static_cast<double>(n.u);
    default: return n.d;
  }
}

// Tests the number without rounding it, so 0.3 counts as true although it would convert to the
// integer 0.
bool IsNonZero(const Number& n) {
  switch (n.kind) {
    case Number::Kind::Signed: return n.i != 0;
    case Number::Kind::Unsigned: return n.u != 0;
    default: return n.d != 0;
  }
}

// Each of these three helpers fills the one field its kind selects and zeroes the others; readers
// must look at kind before choosing a field.
Number Signed(int64_t v) { return Number{Number::Kind::Signed, v, 0, 0}; }
Number Unsigned(uint64_t v) { return Number{Number::Kind::Unsigned, 0, v, 0}; }
Number Real(double v) { return Number{Number::Kind::Real, 0, 0, v}; }

size_t TextLength(BSTR text) { return SysStringLen(text); }

// The number a scalar value stands for; text is parsed.
HRESULT NumberOf(const VARIANT& v, Number* n) {
  // Types without a case, such as VT_NULL, VT_ERROR and VT_DECIMAL, have no number and end as a
  // type mismatch. Empty counts as 0.
  switch (v.vt) {
    case VT_EMPTY: *n = Signed(0); return S_OK;
    case VT_I1: *n = Signed(v.cVal); return S_OK;
    case VT_I2: *n = Signed(v.iVal); return S_OK;
    case VT_I4: *n = Signed(v.lVal); return S_OK;
    case VT_INT: *n = Signed(v.intVal); return S_OK;
    case VT_I8: *n = Signed(v.llVal); return S_OK;
    case VT_UI1: *n = Unsigned(v.bVal); return S_OK;
    case VT_UI2: *n = Unsigned(v.uiVal); return S_OK;
    case VT_UI4: *n = Unsigned(v.ulVal); return S_OK;
    case VT_UINT: *n = Unsigned(v.uintVal); return S_OK;
    case VT_UI8: *n = Unsigned(v.ullVal); return S_OK;
    // Whatever nonzero bits boolVal holds, true is -1.
    case VT_BOOL: *n = Signed(v.boolVal ? -1 : 0); return S_OK;
    case VT_R4: *n = Real(v.fltVal); return S_OK;
    case VT_R8: *n = Real(v.dblVal); return S_OK;
    case VT_DATE: *n = Real(v.date); return S_OK;
    // Currency is stored in ten-thousandths, so 125000 stands for 12.5. As a Real it is then
    // rounded half to even for integer targets.
    case VT_CY: *n = Real(static_cast<double>(v.cyVal.int64) / 10000.0); return S_OK;
    case VT_BSTR: return number_text::Parse(v.bstrVal, TextLength(v.bstrVal), n);
    default: return DISP_E_TYPEMISMATCH;
  }
}

// Case-insensitive comparison of blank-trimmed text with a lower-case ASCII word.
bool IsWord(BSTR text, const char* word) {
  size_t pos = 0;
  size_t end = TextLength(text);
  while (pos < end && number_text::IsBlank(text[pos])) ++pos;
  while (end > pos && number_text::IsBlank(text[end - 1])) --end;
  for (; *word; ++word, ++pos) {
    if (pos == end) return false;
    OLECHAR c = text[pos];
    if (c >= u'A' && c <= u'Z') c = c - u'A' + u'a';
    if (c != static_cast<OLECHAR>(*word)) return false;
  }
  // Characters left over after the word mean no match, so "trues" is not "true".
  return pos == end;
}

// The type is set only once the string exists, so after a failed allocation the result is still
// whatever the caller initialised it to. On success the result owns the string.
HRESULT MakeText(const std::u16string& text, VARIANT* result) {
  BSTR bstr = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  if (!bstr) return E_OUTOFMEMORY;
  result->vt = VT_BSTR;
  result->bstrVal = bstr;
  return S_OK;
}

HRESULT ToText(const VARIANT& v, const Context& context, VARIANT* result) {
  switch (v.vt) {
    case VT_EMPTY: return MakeText(u"", result);
    case VT_I1: return MakeText(number_text::FormatSigned(v.cVal), result);
    case VT_I2: return MakeText(number_text::FormatSigned(v.iVal), result);
    case VT_I4: return MakeText(number_text::FormatSigned(v.lVal), result);
    case VT_INT: return MakeText(number_text::FormatSigned(v.intVal), result);
    case VT_I8: return MakeText(number_text::FormatSigned(v.llVal), result);
    case VT_UI1: return MakeText(number_text::FormatUnsigned(v.bVal), result);
    case VT_UI2: return MakeText(number_text::FormatUnsigned(v.uiVal), result);
    case VT_UI4: return MakeText(number_text::FormatUnsigned(v.ulVal), result);
    case VT_UINT: return MakeText(number_text::FormatUnsigned(v.uintVal), result);
    case VT_UI8: return MakeText(number_text::FormatUnsigned(v.ullVal), result);
    case VT_R4: return MakeText(number_text::FormatFloat(v.fltVal), result);
    case VT_R8: return MakeText(number_text::FormatDouble(v.dblVal), result);
    case VT_CY: return MakeText(number_text::FormatCurrency(v.cyVal.int64), result);
    case VT_BOOL:
      // Either flag selects the same English words; the locale is not consulted. Without them the
      // text is the number that true or false converts to.
      if (context.flags & (VARIANT_ALPHABOOL | VARIANT_LOCALBOOL))
        return MakeText(v.boolVal ? u"True" : u"False", result);
      return MakeText(v.boolVal ? u"-1" : u"0", result);
    case VT_DATE: {
      std::u16string text;
      if (!date_text::Format(v.date, &text)) return DISP_E_OVERFLOW;
      return MakeText(text, result);
    }
    default: return DISP_E_TYPEMISMATCH;
  }
}

HRESULT ToBool(const VARIANT& v, VARIANT* result) {
  bool value;
  // The two words are tried before the number parser; any other text must parse as a number, so
  // "2" is true and "0" is false.
  if (v.vt == VT_BSTR && (IsWord(v.bstrVal, "true") || IsWord(v.bstrVal, "false"))) {
    value = IsWord(v.bstrVal, "true");
  } else {
    Number n;
    const HRESULT hr = NumberOf(v, &n);
    if (FAILED(hr)) return hr;
    value = IsNonZero(n);
  }
  result->vt = VT_BOOL;
  result->boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT ToDate(const VARIANT& v, VARIANT* result) {
  DATE date;
  // Text is read as a date first and only then as a plain day number, which must still pass the
  // validity check below.
  if (v.vt == VT_BSTR && date_text::Parse(v.bstrVal, TextLength(v.bstrVal), &date)) {
    result->vt = VT_DATE;
    result->date = date;
    return S_OK;
  }
  Number n;
  const HRESULT hr = NumberOf(v, &n);
  if (FAILED(hr)) return hr;
  date = ToDouble(n);
  if (!date_text::IsValid(date)) return DISP_E_OVERFLOW;
  result->vt = VT_DATE;
  result->date = date;
  return S_OK;
}

// The switch may write a member of the result even when the range check failed; that has no effect
// because vt is set only at the end. For 300 to VT_UI1, ToUnsigned overflows, u stays 0 and the
// error is returned.
HRESULT ToNumber(const VARIANT& v, VARTYPE target, VARIANT* result) {
  Number n;
  HRESULT hr = NumberOf(v, &n);
  if (FAILED(hr)) return hr;
  // True is all bits set in an unsigned type, as -1 is in a signed one.
  const bool unsignedTrue = v.vt == VT_BOOL && v.boolVal;
  int64_t s = 0;
  uint64_t u = 0;
  switch (target) {
    case VT_I1:
      hr = ToSigned(n, INT8_MIN, INT8_MAX, &s);
      result->cVal = static_cast<CHAR>(s);
      break;
    case VT_I2:
      hr = ToSigned(n, INT16_MIN, INT16_MAX, &s);
      result->iVal = static_cast<SHORT>(s);
      break;
    case VT_I4:
      hr = ToSigned(n, INT32_MIN, INT32_MAX, &s);
      result->lVal = static_cast<LONG>(s);
      break;
    case VT_INT:
      hr = ToSigned(n, INT32_MIN, INT32_MAX, &s);
      result->intVal = static_cast<INT>(s);
      break;
    case VT_I8:
      hr = ToSigned(n, INT64_MIN, INT64_MAX, &s);
      result->llVal = s;
      break;
    case VT_UI1:
      // Without this, true would arrive as -1 and overflow; it becomes 255 here and the type's own
      // maximum in the wider cases.
      if (unsignedTrue) n = Unsigned(UINT8_MAX);
      hr = ToUnsigned(n, UINT8_MAX, &u);
      result->bVal = static_cast<BYTE>(u);
      break;
    case VT_UI2:
      if (unsignedTrue) n = Unsigned(UINT16_MAX);
      hr = ToUnsigned(n, UINT16_MAX, &u);
      result->uiVal = static_cast<USHORT>(u);
      break;
    case VT_UI4:
    case VT_UINT:
      if (unsignedTrue) n = Unsigned(UINT32_MAX);
      hr = ToUnsigned(n, UINT32_MAX, &u);
      result->ulVal = static_cast<ULONG>(u);
      break;
    case VT_UI8:
      if (unsignedTrue) n = Unsigned(UINT64_MAX);
      hr = ToUnsigned(n, UINT64_MAX, &u);
      result->ullVal = u;
      break;
    case VT_R4: {
      const double d = ToDouble(n);
      // A finite value too large for a float is an overflow, while infinities and NaN are passed
      // on as they are.
      if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max()) return DISP_E_OVERFLOW;
      result->fltVal = static_cast<float>(d);
      break;
    }
    case VT_R8: result->dblVal = ToDouble(n); break;
    case VT_CY: {
      // A real is scaled before rounding, to keep four decimals: 1.23456 becomes 12345.6, then
      // 12346, which is 1.2346. Its range is checked by the ToSigned call after this block.
      if (n.kind == Number::Kind::Real) {
        n.d = RoundHalfEven(n.d * 10000.0);
      } else {
        int64_t whole = 0;
        // Limiting the whole number to the 64-bit range divided by 10000 keeps the multiplication
        // below from overflowing. On failure whole stays 0 and hr carries the error past the next
        // check.
        hr = ToSigned(n, INT64_MIN / 10000, INT64_MAX / 10000, &whole);
        n = Signed(whole * 10000);
      }
      if (SUCCEEDED(hr)) hr = ToSigned(n, INT64_MIN, INT64_MAX, &s);
      result->cyVal.int64 = s;
      break;
    }
    default: return DISP_E_TYPEMISMATCH;
  }
  if (FAILED(hr)) return hr;
  result->vt = target;
  return S_OK;
}

HRESULT Convert(const VARIANT& value, VARTYPE target, const Context& context, VARIANT* result);

// An object stands for the value of its default (DISPID_VALUE) property.
HRESULT ConvertValueProperty(IDispatch* object, VARTYPE target, const Context& context, VARIANT* result) {
  // Depth starts at 0, so four objects in a row are asked and a fifth is refused. This ends the
  // recursion for an object whose value is itself.
  if (!object || (context.flags & VARIANT_NOVALUEPROP) || context.depth >= kMaxValuePropertyDepth)
    return DISP_E_TYPEMISMATCH;
  DISPPARAMS noArguments{nullptr, nullptr, 0, 0};
  VARIANT property;
  VariantInit(&property);
  HRESULT hr = object->Invoke(DISPID_VALUE, IID_NULL, context.lcid, DISPATCH_PROPERTYGET, &noArguments, &property,
                              nullptr, nullptr);
  if (hr == DISP_E_MEMBERNOTFOUND) return DISP_E_TYPEMISMATCH;
  if (FAILED(hr)) return hr;
  VARIANT view;
  // The view borrows from property, so property may be cleared only after Convert has built its
  // own result.
  hr = variant_value::Dereference(property, &view);
  if (SUCCEEDED(hr)) hr = Convert(view, target, Context{context.lcid, context.flags, context.depth + 1}, result);
  VariantClear(&property);
  return hr;
}

HRESULT Convert(const VARIANT& value, VARTYPE target, const Context& context, VARIANT* result) {
  // Equal types are copied here, null, error values, arrays and objects included, so everything
  // below deals with differing types. With VT_VARIANT an object stays an object and its value
  // property is not read.
  if (target == VT_VARIANT || target == value.vt) return variant_value::CopyValue(value, result);
  if ((target & VT_ARRAY) || (value.vt & VT_ARRAY)) return DISP_E_TYPEMISMATCH;
  if (value.vt == VT_NULL) return DISP_E_TYPEMISMATCH;
  switch (target) {
    case VT_EMPTY: result->vt = VT_EMPTY; return S_OK;
    case VT_NULL:
      if (value.vt != VT_EMPTY) return DISP_E_TYPEMISMATCH;
      result->vt = VT_NULL;
      return S_OK;
    case VT_UNKNOWN:
    case VT_DISPATCH: {
      if (value.vt != VT_UNKNOWN && value.vt != VT_DISPATCH) return DISP_E_TYPEMISMATCH;
      result->vt = target;
      // A null interface pointer converts to a null pointer of the target type and succeeds.
      result->punkVal = nullptr;
      if (!value.punkVal) return S_OK;
      const HRESULT hr = value.punkVal->QueryInterface(target == VT_DISPATCH ? IID_IDispatch : IID_IUnknown,
                                                       reinterpret_cast<void**>(&result->punkVal));
      if (FAILED(hr)) {
        // QueryInterface gave no pointer, so the result must stop claiming to hold one.
        result->vt = VT_EMPTY;
        return hr == E_NOINTERFACE ? DISP_E_TYPEMISMATCH : hr;
      }
      return S_OK;
    }
    case VT_ERROR:
    case VT_DECIMAL: return DISP_E_TYPEMISMATCH;
    default: break;
  }
  // Comes after the interface targets, which want the object itself; for the remaining targets its
  // default property is converted by calling back into Convert.
  if (value.vt == VT_DISPATCH) return ConvertValueProperty(value.pdispVal, target, context, result);
  if (value.vt == VT_UNKNOWN || value.vt == VT_ERROR || value.vt == VT_DECIMAL) return DISP_E_TYPEMISMATCH;
  switch (target) {
    case VT_BSTR: return ToText(value, context, result);
    case VT_BOOL: return ToBool(value, result);
    case VT_DATE: return ToDate(value, result);
    default: return ToNumber(value, target, result);
  }
}

}  // namespace

// The destination must be an initialised VARIANT, because its old content is cleared.
WINOLEAUTAPI VariantChangeTypeEx(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, LCID lcid, USHORT wFlags,
                                 VARTYPE vt) {
  if (!pvargDest || !pvarSrc) return E_INVALIDARG;
  if (!IsValidTarget(vt)) return DISP_E_BADVARTYPE;
  VARIANT view;
  HRESULT hr = variant_value::Dereference(*pvarSrc, &view);
  if (FAILED(hr)) return hr;
  VARIANT result;
  result.vt = VT_EMPTY;
  hr = Convert(view, vt, Context{lcid, wFlags, 0}, &result);
  if (FAILED(hr)) {
    // A failed conversion leaves a separate destination empty, but an in-place one keeps its
    // original value.
    if (pvargDest != pvarSrc) VariantClear(pvargDest);
    return hr;
  }
  // In place this frees the source's own value, which the result no longer needs.
  hr = VariantClear(pvargDest);
  // Clearing can fail, for instance on a locked array; the new value is then released here, as
  // nothing else would own it.
  if (FAILED(hr)) {
    VariantClear(&result);
    return hr;
  }
  *pvargDest = result;
  // The bitwise copy handed ownership to the destination, so result must not be cleared as well.
  return S_OK;
}

WINOLEAUTAPI VariantChangeType(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, USHORT wFlags, VARTYPE vt) {
  return VariantChangeTypeEx(pvargDest, pvarSrc, LOCALE_USER_DEFAULT, wFlags, vt);
}
