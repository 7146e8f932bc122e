// Python values and VARIANTs, both ways:
//   None <-> VT_EMPTY (VT_NULL reads as None too), bool <-> VT_BOOL, int <-> the integer
//   types (passed as VT_I4, or VT_I8 past 32 bits: the member's own range is checked when
//   Invoke converts it; past 64 bits OverflowError), float <-> VT_R8 (VT_R4 reads as float),
//   str <-> VT_BSTR, datetime.datetime (or date) <-> VT_DATE, bytes/bytearray/memoryview
//   <-> a one-dimensional SAFEARRAY of VT_UI1, quenbrook.Proxy <-> VT_DISPATCH, an
//   enumerator (VT_UNKNOWN with IEnumVARIANT) -> quenbrook.Enumerator, quenbrook.Missing
//   -> VT_ERROR DISP_E_PARAMNOTFOUND.
#pragma once
#include <oleauto.h>
#include <pybind11/pybind11.h>

// `out` must be empty (VariantInit); raises TypeError for values that have no VARIANT.
void ToVariant(pybind11::handle value, VARIANT& out);
pybind11::object FromVariant(const VARIANT& value);
