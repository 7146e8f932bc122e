#include "host/python/text_conversion.h"

#include <bit>
#include <cstring>
#include <new>

namespace py = pybind11;

namespace {
// Explicit byte order: with 0 Python would take a leading U+FEFF for a byte-order mark and
// drop it, and the server's text properties begin with one.
constexpr int kNativeOrder = std::endian::native == std::endian::little ? -1 : 1;
// Plain "utf-16" would put a byte-order mark before the encoded text; naming the byte order avoids
// it.
constexpr const char* kNativeCodec = std::endian::native == std::endian::little ? "utf-16-le" : "utf-16-be";
}  // namespace

py::str TextToPython(const OLECHAR* text, size_t length) {
  int order = kNativeOrder;
  PyObject* decoded = PyUnicode_DecodeUTF16(reinterpret_cast<const char*>(text),
                                            static_cast<Py_ssize_t>(length * sizeof(OLECHAR)), "surrogatepass", &order);
  if (!decoded) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(decoded);
}

py::str TextToPython(BSTR text) { return text ? TextToPython(text, SysStringLen(text)) : py::str(""); }

WideText TextFromPython(py::handle text) {
  if (!PyUnicode_Check(text.ptr()))
    throw py::type_error("a str is needed, not " + std::string(Py_TYPE(text.ptr())->tp_name));
  PyObject* encoded = PyUnicode_AsEncodedString(text.ptr(), kNativeCodec, "surrogatepass");
  if (!encoded) throw py::error_already_set();
  // Takes over the reference, so data stays valid until the copy below is done.
  py::bytes bytes = py::reinterpret_steal<py::bytes>(encoded);
  const char* data = PyBytes_AS_STRING(encoded);
  // Bytes to UTF-16 units: a character beyond U+FFFF encodes to 4 bytes and so counts as 2 units.
  const size_t units = static_cast<size_t>(PyBytes_GET_SIZE(encoded)) / sizeof(OLECHAR);
  WideText out(units, OLECHAR(0));
  std::memcpy(out.data(), data, units * sizeof(OLECHAR));
  return out;
}

// The caller owns the result and frees it with SysFreeString.
BSTR BstrFromPython(py::handle text) {
  WideText wide = TextFromPython(text);
  BSTR out = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
  if (!out) throw std::bad_alloc();
  return out;
}
