/*
 * Carries a failed call from C++ into Python. The two throwing functions collect a status and
 * texts in an AutomationError; when it reaches pybind11, the registered translator catches it and
 * Raise turns it into an instance of the Python class. DefineAutomationError has to run first,
 * because Raise needs the class it stores.
 */
#include "host/python/automation_error.h"

#include <cstdio>
#include <exception>

namespace py = pybind11;

namespace {

PyObject* g_errorClass = nullptr;  // quenbrook.error, alive as long as the process

// Takes ownership: the text is copied by its stored length, so embedded NULs survive, then freed
// and nulled so that the caller cannot free it twice. A null BSTR gives an empty text.
WideText TakeText(BSTR& text) {
  WideText out = text ? WideText(text, SysStringLen(text)) : WideText();
  SysFreeString(text);
  text = nullptr;
  return out;
}

// "SOURCE: DESCRIPTION (0x8007001D)", with the parts that are there.
py::str MessageOf(const AutomationError& error) {
  char status[16];
  // The cast keeps the bit pattern, so -2147024867 prints as 0x8007001D; ten characters and the
  // terminator fit the buffer.
  std::snprintf(status, sizeof status, "0x%08X", static_cast<unsigned>(error.hresult));
  py::str text =
      error.description.empty()
          ? py::str(status)
          : py::str("{} ({})").format(TextToPython(error.description.data(), error.description.size()), status);
  if (error.source.empty()) return text;
  return py::str("{}: {}").format(TextToPython(error.source.data(), error.source.size()), text);
}

void Raise(const AutomationError& error) {
  py::object instance = py::reinterpret_borrow<py::object>(g_errorClass)(MessageOf(error));
  // Python sees the signed value, unlike the hexadecimal form in the message.
  instance.attr("hresult") = py::int_(static_cast<long>(error.hresult));
  instance.attr("description") = TextToPython(error.description.data(), error.description.size());
  instance.attr("source") = TextToPython(error.source.data(), error.source.size());
  instance.attr("helpfile") = TextToPython(error.helpFile.data(), error.helpFile.size());
  instance.attr("helpcontext") = py::int_(error.helpContext);
  PyErr_SetObject(g_errorClass, instance.ptr());
}

}  // namespace

void ThrowAutomationError(HRESULT hresult, const std::string& description) {
  AutomationError error;
  error.hresult = hresult;
  error.description = WideFromUtf8(description);
  throw error;
}

void ThrowInvokeFailure(HRESULT hresult, EXCEPINFO& excep, const std::string& what) {
  AutomationError error;
  if (hresult == DISP_E_EXCEPTION) {
    // A server may postpone filling in the record, so this has to run before any of its texts are
    // read.
    if (excep.pfnDeferredFillIn) excep.pfnDeferredFillIn(&excep);
    // The member's own status; a record made from a 16-bit code has none.
    error.hresult = excep.scode ? excep.scode : DISP_E_EXCEPTION;
    error.description = TakeText(excep.bstrDescription);
    error.source = TakeText(excep.bstrSource);
    error.helpFile = TakeText(excep.bstrHelpFile);
    error.helpContext = excep.dwHelpContext;
    if (error.description.empty()) error.description = WideFromUtf8(what);
  } else {
    // With any other status the record is not filled in, so it is left unread.
    error.hresult = hresult;
    error.description = WideFromUtf8(what);
  }
  throw error;
}

void DefineAutomationError(py::module_& module) {
  g_errorClass = PyErr_NewExceptionWithDoc(
      "quenbrook.error",
      "A call that failed: hresult (the status it answered), description, source, helpfile and "
      "helpcontext (the error record the member left).",
      PyExc_Exception, nullptr);
  if (!g_errorClass) throw py::error_already_set();
  // The module gets a reference of its own; the global keeps the one from creation, so the class
  // outlives removal of the module's attribute.
  module.add_object("error", py::reinterpret_borrow<py::object>(g_errorClass));
  py::register_exception_translator([](std::exception_ptr thrown) {
    try {
      // Exceptions of other types leave this function, and pybind11 then offers them to the next
      // translator.
      if (thrown) std::rethrow_exception(thrown);
    } catch (const AutomationError& error) {
      Raise(error);
    }
  });
}
