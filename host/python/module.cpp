// The extension module `quenbrook`: Dispatch, the proxy classes, quenbrook.error and
// quenbrook.constants.
#include <ole2.h>
#include <pybind11/pybind11.h>

#include "host/python/automation_error.h"
#include "host/python/dispatch_proxy.h"
#include "host/python/thread_apartment.h"
#include "host/python/type_library_constants.h"

namespace py = pybind11;

namespace {

// A ProgID ("Quenbrook.VellumTag") or a class ID in braces.
CLSID ClassOf(const py::str& name) {
  const WideText text = TextFromPython(name);
  CLSID clsid = GUID_NULL;
  // The first character alone decides how the text is read: "{" means a class ID, anything else,
  // the empty text included, a ProgID.
  const bool braced = !text.empty() && text[0] == '{';
  const HRESULT hr = braced ? CLSIDFromString(text.c_str(), &clsid) : CLSIDFromProgID(text.c_str(), &clsid);
  if (FAILED(hr)) {
    const std::string quoted = py::repr(name);
    ThrowAutomationError(hr,
                         braced ? quoted + " is not a class ID" : "no class is registered with the ProgID " + quoted);
  }
  return clsid;
}

py::object Dispatch(py::object nameOrObject) {
  if (py::isinstance<DispatchProxy>(nameOrObject)) return nameOrObject;
  if (!py::isinstance<py::str>(nameOrObject)) throw py::type_error("Dispatch takes a ProgID or a class ID as str");
  const py::str name = nameOrObject;
  EnterThreadApartment();
  const CLSID clsid = ClassOf(name);
  CComPtr<IDispatch> object;
  HRESULT hr;
  {
    py::gil_scoped_release unlocked;  // a first activation loads and registers a module
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, reinterpret_cast<void**>(&object));
  }
  if (FAILED(hr) || !object) {
    std::string why = "cannot create an object of the class " + std::string(py::repr(name));
    // The platform's record says more where it has one (the module it could not load).
    CComPtr<IErrorInfo> info;
    CComBSTR description;
    if (hr == CO_E_DLLNOTFOUND && GetErrorInfo(0, &info) == S_OK && info &&
        SUCCEEDED(info->GetDescription(&description)) && description)
      why += ": " + std::string(py::str(TextToPython(description)));
    ThrowAutomationError(FAILED(hr) ? hr : E_NOINTERFACE, why);
  }
  AddConstantsOf(object);
  return py::cast(DispatchProxy(object));
}

}  // namespace

PYBIND11_MODULE(_quenbrook, module) {
  module.doc() =
      "Late binding to the automation classes registered on this platform: Dispatch(progid) makes an object "
      "and answers a proxy whose attributes are its properties and methods.";
  DefineAutomationError(module);
  DefineProxyClasses(module);
  DefineConstants(module);
  module.def("Dispatch", &Dispatch, py::arg("progid_or_clsid"),
             "Creates the object of the class registered with this ProgID (or class ID in braces) and answers its "
             "quenbrook.Proxy. Initialises the platform on the calling thread the first time.");
  // Interpreter exit: the thread that ends it leaves its apartment (other threads leave
  // theirs as they end).
  py::module_::import("atexit").attr("register")(py::cpp_function([] { LeaveThreadApartment(); }));
}
