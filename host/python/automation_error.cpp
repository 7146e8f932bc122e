/*
 * Carries a failed automation call from C++ into Python as an instance of quenbrook.error. The two
 * Throw functions fill an AutomationError and throw it; when it reaches pybind11 at the edge of a
 * bound function, the translator registered by DefineAutomationError catches it and Raise builds
 * the Python exception. DefineAutomationError has to run before that, since Raise takes the
 * classes from the two globals it sets.
 */
#include "host/python/automation_error.h"

#include <pybind11/eval.h>

#include <cstdio>
#include <exception>

#include "host/automation/automation_text.h"
#include "host/automation/status_names.h"

namespace py = pybind11;

namespace {

PyObject* g_errorClass = nullptr;       // quenbrook.error, alive as long as the process
PyObject* g_absentAttribute = nullptr;  // its subclass that is an AttributeError as well

// The class in Python: what a script reads of a failure is plain data.
constexpr const char* kErrorClasses = R"py(
class error(Exception):
    """A call that failed, as Python's COM client reports it.

    args is (hresult, strerror, excepinfo, argerror): the status the call answered
    (DISP_E_EXCEPTION when the member left an error record), its text, the record as
    (wcode, source, description, helpfile, helpcontext, scode) or None, and the index of
    the argument at fault or None. The record's texts are attributes as well (description,
    source, helpfile, helpcontext), and scode is the status of the failure itself.
    """

    def __init__(self, hresult=None, strerror=None, excepinfo=None, argerror=None, description=""):
        super().__init__(hresult, strerror, excepinfo, argerror)
        self.hresult, self.strerror, self.excepinfo, self.argerror = hresult, strerror, excepinfo, argerror
        record = excepinfo or (0, None, None, None, 0, hresult)
        self.source = record[1] or ""
        self.description = record[2] or description or ""
        self.helpfile = record[3] or ""
        self.helpcontext = record[4] or 0
        self.scode = record[5] if record[5] else hresult

    def __str__(self):
        status = "0x%08X" % ((self.scode if self.scode is not None else 0) & 0xFFFFFFFF)
        text = "%s (%s)" % (self.description, status) if self.description else status
        return "%s: %s" % (self.source, text) if self.source else text


class _absent_attribute(error, AttributeError):
    """A property that can be assigned but not read: absent to getattr with a default."""

    def __init__(self, *args, **kwargs):
        error.__init__(self, *args, **kwargs)
)py";

// The system's message for the statuses the platform and its servers answer, as Windows
// words them; None for the others.
py::object StatusText(HRESULT status) {
  const char* message = StatusMessage(status);
  return message ? py::object(py::str(message)) : py::object(py::none());
}

py::object TextOrNone(const WideText& text) {
  if (text.empty()) return py::none();
  return TextToPython(text.data(), text.size());
}

void Raise(const AutomationError& error) {
  py::object excepinfo = py::none();
  // Statuses go over as signed numbers, E_FAIL as -2147467259; the class masks them with
  // 0xFFFFFFFF to print 0x80004005.
  if (error.hasRecord)
    excepinfo = py::make_tuple(error.code, TextOrNone(error.source), TextOrNone(error.description),
                               TextOrNone(error.helpFile), error.helpContext, static_cast<long>(error.hresult));
  // Tests whether an index is there, not its value: argument 0 arrives as 0, not as None.
  py::object argument = error.argument ? py::object(py::int_(*error.argument)) : py::object(py::none());
  PyObject* type = error.absentAttribute ? g_absentAttribute : g_errorClass;
  py::dict keywords;
  // Passed apart from the record because an error without one has excepinfo None; the class falls
  // back on it when the record brings no description.
  keywords["description"] = TextToPython(error.description.data(), error.description.size());
  py::object instance = py::reinterpret_borrow<py::object>(type)(
      static_cast<long>(error.answered), StatusText(error.answered), excepinfo, argument, **keywords);
  // Python takes its own references here, so the local ones may go at the end of the function.
  PyErr_SetObject(type, instance.ptr());
}

}  // namespace

void ThrowAutomationError(HRESULT hresult, const std::string& description) {
  AutomationError error;
  // Without a record the answer is itself the cause, so both statuses are the same.
  error.answered = error.hresult = hresult;
  error.description = WideOfUtf8(description);
  throw error;
}

void ThrowInvokeFailure(const InvokeFailure& failure, const std::string& where) {
  AutomationError error;
  error.answered = failure.status;
  error.hresult = failure.Cause();
  if (failure.record) {
    const ErrorRecord& record = *failure.record;
    error.hasRecord = true;
    error.code = record.code;
    error.description = record.description;
    error.source = record.source;
    error.helpFile = record.helpFile;
    error.helpContext = record.helpContext;
    // An empty record text would leave the script with a bare status; for a `where` of 'Save' it
    // reads 'Save' failed.
    if (error.description.empty()) error.description = WideOfUtf8(where + " failed");
  } else {
    error.description = WideOfUtf8(InvokeFailureText(failure, where));
    // The argument index is passed on only for a failure without a record.
    if (failure.argument) error.argument = static_cast<unsigned>(*failure.argument);
  }
  throw error;
}

void DefineAutomationError(py::module_& module) {
  py::dict scope;
  // Class statements take __module__ from this name, so tracebacks show quenbrook.error.
  scope["__name__"] = "quenbrook";  // the package that shows it
  scope["__builtins__"] = py::module_::import("builtins");
  py::exec(kErrorClasses, scope);
  py::object errorClass = scope["error"];
  py::object absent = scope["_absent_attribute"];
  g_errorClass = errorClass.release().ptr();  // kept as long as the process
  g_absentAttribute = absent.release().ptr();
  module.add_object("error", py::reinterpret_borrow<py::object>(g_errorClass));
  py::register_exception_translator([](std::exception_ptr thrown) {
    try {
      // Rethrowing is the way to learn the type held in an exception_ptr. Any other exception
      // passes out of the lambda, and pybind11 then offers it to the next translator.
      if (thrown) std::rethrow_exception(thrown);
    } catch (const AutomationError& error) {
      Raise(error);
    }
  });
}
