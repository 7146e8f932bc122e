#include "host/python/variant_conversion.h"

#include <atlbase.h>

#include <climits>
#include <cstring>
#include <new>
#include <stdexcept>

#include "host/python/automation_error.h"
#include "host/python/dispatch_proxy.h"
#include "host/python/ole_date.h"
#include "host/automation/owned_variant.h"

namespace py = pybind11;

namespace {

bool IsByteBuffer(py::handle value) {
  return PyBytes_Check(value.ptr()) || PyByteArray_Check(value.ptr()) || PyMemoryView_Check(value.ptr());
}

// PyBUF_SIMPLE asks for one contiguous run of bytes, so a memoryview with gaps raises here. The
// view pins the exporter's memory until `release` is destroyed, which also covers the throws
// below.
SAFEARRAY* BytesToArray(py::handle value) {
  Py_buffer view;
  if (PyObject_GetBuffer(value.ptr(), &view, PyBUF_SIMPLE) != 0) throw py::error_already_set();
  struct Release {
    Py_buffer* view;
    ~Release() { PyBuffer_Release(view); }
  } release{&view};
  // Vector bounds are 32-bit LONGs, so a longer buffer is refused before the cast to ULONG could
  // cut its length.
  if (view.len > LONG_MAX) throw std::overflow_error("too many bytes for one array");
  SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(view.len));
  if (!array) throw std::bad_alloc();
  void* data = nullptr;
  if (FAILED(SafeArrayAccessData(array, &data))) {
    SafeArrayDestroy(array);
    throw std::bad_alloc();
  }
  // An empty buffer may come with a null pointer, which memcpy must not be given even for zero
  // bytes.
  if (view.len > 0) std::memcpy(data, view.buf, static_cast<size_t>(view.len));
  SafeArrayUnaccessData(array);
  return array;
}

// The bounds are inclusive: 0 to 4 gives 5 bytes, while 0 to -1 is an empty vector and gives none.
// A null array reads as empty bytes too, not as an error.
py::object ArrayToBytes(SAFEARRAY* array) {
  if (!array) return py::bytes("");
  LONG lower = 0, upper = -1;
  VARTYPE type = VT_EMPTY;
  if (SafeArrayGetDim(array) != 1 || FAILED(SafeArrayGetVartype(array, &type)) || type != VT_UI1 ||
      FAILED(SafeArrayGetLBound(array, 1, &lower)) || FAILED(SafeArrayGetUBound(array, 1, &upper)))
    throw py::type_error("only one-dimensional arrays of bytes have a Python value here");
  void* data = nullptr;
  if (FAILED(SafeArrayAccessData(array, &data))) ThrowAutomationError(E_UNEXPECTED, "the array cannot be read");
  py::bytes out(static_cast<const char*>(data), upper >= lower ? static_cast<size_t>(upper - lower + 1) : 0);
  SafeArrayUnaccessData(array);
  return out;
}

py::object UnknownToPython(IUnknown* unknown) {
  if (!unknown) return py::none();
  CComPtr<IDispatch> object;
  // IDispatch is tried first, so an object offering both interfaces becomes a proxy rather than an
  // enumerator.
  if (SUCCEEDED(unknown->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&object))) && object)
    return py::cast(DispatchProxy(object));
  CComPtr<IEnumVARIANT> items;
  if (SUCCEEDED(unknown->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&items))) && items)
    return py::cast(VariantEnumerator(items));
  throw py::type_error("an object with neither IDispatch nor IEnumVARIANT has no Python value here");
}

}  // namespace

void ToVariant(py::handle value, VARIANT& out) {
  PyObject* object = value.ptr();
  if (value.is_none()) return;  // VT_EMPTY
  if (PyBool_Check(object)) {
    out.vt = VT_BOOL;
    out.boolVal = object == Py_True ? VARIANT_TRUE : VARIANT_FALSE;
  } else if (PyLong_Check(object)) {
    int overflow = 0;
    const long long number = PyLong_AsLongLongAndOverflow(object, &overflow);
    if (overflow) throw std::overflow_error("the int does not fit 64 bits");
    if (number == -1 && PyErr_Occurred()) throw py::error_already_set();
    if (number >= INT32_MIN && number <= INT32_MAX) {
      out.vt = VT_I4;
      out.lVal = static_cast<LONG>(number);
    } else {
      out.vt = VT_I8;
      out.llVal = number;
    }
  } else if (PyFloat_Check(object)) {
    out.vt = VT_R8;
    out.dblVal = PyFloat_AS_DOUBLE(object);
  } else if (PyUnicode_Check(object)) {
    out.bstrVal = BstrFromPython(value);
    out.vt = VT_BSTR;
  } else if (PyObject_HasAttrString(reinterpret_cast<PyObject*>(Py_TYPE(object)), "__fspath__")) {
    // A path (pathlib, os.DirEntry) as the file name it stands for; a bytes path through
    // the file-system encoding, whose escapes are the platform's for bytes that are not UTF-8.
    py::object path = py::module_::import("os").attr("fsdecode")(value);
    ToVariant(path, out);
  } else if (IsPythonDate(value)) {
    out.vt = VT_DATE;
    out.date = DateFromPython(value);
  } else if (IsByteBuffer(value)) {
    out.parray = BytesToArray(value);
    out.vt = VT_ARRAY | VT_UI1;
  } else if (py::isinstance<DispatchProxy>(value)) {
    IDispatch* dispatch = value.cast<const DispatchProxy&>().Object();
    dispatch->AddRef();
    out.vt = VT_DISPATCH;
    out.pdispVal = dispatch;
  } else if (py::isinstance<MissingArgument>(value)) {
    out.vt = VT_ERROR;
    out.scode = DISP_E_PARAMNOTFOUND;
  } else if (PyIndex_Check(object)) {  // integers of other kinds (numpy's, say) as int
    py::object number = py::reinterpret_steal<py::object>(PyNumber_Index(object));
    if (!number) throw py::error_already_set();
    ToVariant(number, out);
  } else {
    throw py::type_error(std::string("a ") + Py_TYPE(object)->tp_name + " cannot be passed to an automation member");
  }
}

py::object FromVariant(const VARIANT& value) {
  if (value.vt & VT_BYREF) {
    OwnedVariant direct;
    HRESULT hr = VariantCopyInd(&direct.v, &value);
    if (FAILED(hr)) ThrowAutomationError(hr, "a value passed by reference cannot be read");
    return FromVariant(direct.v);
  }
  switch (value.vt) {
    case VT_EMPTY:
    case VT_NULL: return py::none();
    case VT_BOOL: return py::bool_(value.boolVal != VARIANT_FALSE);
    case VT_I1: return py::int_(value.cVal);
    case VT_UI1: return py::int_(value.bVal);
    case VT_I2: return py::int_(value.iVal);
    case VT_UI2: return py::int_(value.uiVal);
    case VT_I4: return py::int_(value.lVal);
    case VT_UI4: return py::int_(value.ulVal);
    case VT_INT: return py::int_(value.intVal);
    case VT_UINT: return py::int_(value.uintVal);
    case VT_I8: return py::int_(value.llVal);
    case VT_UI8: return py::int_(value.ullVal);
    case VT_ERROR: return py::int_(static_cast<long>(value.scode));
    case VT_R4: return py::float_(value.fltVal);
    case VT_R8: return py::float_(value.dblVal);
    case VT_DATE: return DateToPython(value.date);
    case VT_BSTR: return TextToPython(value.bstrVal);
    case VT_DISPATCH:
    case VT_UNKNOWN: return UnknownToPython(value.punkVal);
    case VT_ARRAY | VT_UI1: return ArrayToBytes(value.parray);
    default: throw py::type_error("a VARIANT of type " + std::to_string(value.vt) + " has no Python value here");
  }
}
