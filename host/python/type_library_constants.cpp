#include "host/python/type_library_constants.h"

#include <atlbase.h>

#include <array>
#include <cstring>
#include <set>
#include <string>

#include "host/automation/type_library.h"
#include "host/python/text_conversion.h"
#include "host/python/variant_conversion.h"

namespace py = pybind11;

namespace {

class Constants {
 public:
  py::object Get(const py::str& name) const {
    if (m_values.contains(name)) return m_values[name];
    throw py::attribute_error("no constant " + std::string(py::repr(name)) +
                              " in the type libraries of the objects made so far");
  }
  py::list Names() const { return py::list(m_values); }

  void AddLibrary(ITypeLib* library) {
    TLIBATTR* attr = nullptr;
    if (FAILED(library->GetLibAttr(&attr)) || !attr) return;
    std::array<unsigned char, sizeof(GUID)> key;
    std::memcpy(key.data(), &attr->guid, key.size());
    library->ReleaseTLibAttr(attr);
    if (!m_read.insert(key).second) return;
    ForEachConstant(library,
                    [&](BSTR name, const VARIANT& value) { m_values[TextToPython(name)] = FromVariant(value); });
  }

 private:
  py::dict m_values;
  std::set<std::array<unsigned char, sizeof(GUID)>> m_read;
};

Constants* g_constants = nullptr;  // quenbrook.constants, alive as long as the process

}  // namespace

void AddConstantsOf(IDispatch* object) {
  if (!g_constants) return;
  CComPtr<ITypeLib> library = TypeLibraryOf(object);
  if (library) g_constants->AddLibrary(library);
}

void DefineConstants(py::module_& module) {
  py::class_<Constants>(module, "Constants", "The enumeration constants of the type libraries of the objects made.")
      .def("__getattr__", &Constants::Get)
      .def("__dir__", &Constants::Names);
  g_constants = new Constants;
  // With the reference policy Python does not own the object and will not delete it, so
  // g_constants stays valid even if the module attribute is removed.
  module.attr("constants") = py::cast(g_constants, py::return_value_policy::reference);
}
