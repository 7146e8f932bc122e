/*
 * Lets Python use an IDispatch object much like one of its own. Attribute reads and writes look
 * the name up in the type's member table and go on to DispatchProxy::Invoke, which converts the
 * arguments, calls the object and converts the result; calls, indexing, length and iteration end
 * there too, by fixed DISPIDs or by Count. A member that needs a call is handed out as a
 * BoundMember, whose Call comes back to Invoke. Proxies and enumerators remember the thread that
 * made them and check it before they use the object.
 */
#include "host/python/dispatch_proxy.h"

#include <cstdio>

#include "host/automation/owned_variant.h"
#include "host/python/automation_error.h"
#include "host/python/python_signature.h"
#include "host/python/thread_apartment.h"
#include "host/python/variant_conversion.h"

namespace py = pybind11;

namespace {

// Both bits at once, since x(1) in Python does not tell whether a method or a property with
// arguments is meant.
constexpr WORD kGetOrCall = DISPATCH_METHOD | DISPATCH_PROPERTYGET;

// A name as UTF-8 for a message, whatever code points it holds.
std::string Quoted(const py::str& name) {
  py::bytes encoded = name.attr("encode")("utf-8", "backslashreplace");
  return "'" + std::string(encoded) + "'";
}

}  // namespace

DispatchProxy::DispatchProxy(IDispatch* object) : m_object(object), m_owner(std::this_thread::get_id()) {}

IDispatch* DispatchProxy::Object() const {
  CheckOwningThread(m_owner);
  return m_object;
}

MemberTable& DispatchProxy::Members() const {
  if (!m_members) m_members = MemberTable::Of(Object());
  return *m_members;
}

std::optional<MemberKinds> DispatchProxy::Lookup(const WideText& name) const {
  // Python's own special names are never members (and asking the object would cost a call).
  if (name.size() >= 2 && name[0] == '_' && name[1] == '_') return std::nullopt;
  // Tells two cases apart: an unknown name comes back as nullopt, so the caller can try something
  // else, while a failed lookup throws. _NewEnum, with one underscore, does get this far.
  HRESULT failure = S_OK;
  std::optional<MemberKinds> kinds = Members().Find(Object(), name, failure);
  if (FAILED(failure)) ThrowAutomationError(failure, "the member names cannot be looked up");
  return kinds;
}

void DispatchProxy::ThrowNoMember(const py::str& name) const {
  const WideText& typeName = Members().TypeName();
  throw py::attribute_error("the " + std::string(py::str(TextToPython(typeName.data(), typeName.size()))) +
                            " object has no member " + Quoted(name));
}

MemberKinds DispatchProxy::Member(const py::str& name) const {
  std::optional<MemberKinds> kinds = Lookup(TextFromPython(name));
  if (!kinds) ThrowNoMember(name);
  return *kinds;
}

// A null `assigned` handle means a get or a call; Python's None is a real handle, so assigning
// None is still a put. A put asks for no result and leaves the VARIANT empty.
py::object DispatchProxy::Invoke(DISPID id, WORD flags, const py::str& name, py::tuple args, py::handle assigned) {
  IDispatch* object = Object();
  const bool put = assigned.ptr() != nullptr;
  // All slots start empty and are cleared by the destructor, so what was converted is freed even
  // if a later conversion throws. For args (a, b) and value v the array holds v, b, a.
  DispatchArguments arguments(args.size(), put);
  for (size_t i = 0; i < args.size(); ++i) ToVariant(args[i], arguments.Argument(i));
  if (put) ToVariant(assigned, arguments.Assigned());
  InvokeFailure failure;
  OwnedVariant result;
  bool done;
  {
    // The object belongs to this thread, so no other thread can reach it while the lock is
    // let go; the arguments are already converted and the result is converted after.
    py::gil_scoped_release unlocked;
    done = InvokeMember(object, id, flags, arguments, put ? nullptr : &result.v, failure);
  }
  // Stands after the block because the interpreter lock is held again here, which Quoted and
  // FromVariant need.
  if (!done) ThrowInvokeFailure(failure, Quoted(name));
  return FromVariant(result.v);
}

// Gives the value of a property that can be read at once, a BoundMember for what needs a call, and
// an AttributeError for a name that is not there. Python comes here only after its ordinary
// attribute lookup has failed.
py::object DispatchProxy::GetAttribute(const py::str& name) {
  const WideText wide = TextFromPython(name);
  std::optional<MemberKinds> kinds = Lookup(wide);
  py::object self = py::cast(this, py::return_value_policy::reference);
  if (!kinds) {
    // SetNAME(arguments..., value): the put of a property that takes arguments.
    if (wide.size() > 3 && LowerCaseAscii(wide.substr(0, 3)) == OLESTR("set")) {
      // Reached only when the object has no member of the full name, so a real SetTag wins over
      // the put of Tag. An undescribed Tag is let through, as nothing says it cannot be assigned;
      // a described one needs a put.
      std::optional<MemberKinds> target = Lookup(wide.substr(3));
      if (target && (target->put || target->putRef || !target->described))
        return py::cast(
            BoundMember(self, target->id, TextToPython(wide.data() + 3, wide.size() - 3), true, target->assign));
    }
    ThrowNoMember(name);
  }
  if (kinds->described) {
    if (kinds->method || (kinds->get && kinds->getRequired > 0))
      return py::cast(BoundMember(self, kinds->id, name, false, kinds->call));
    try {
      return Invoke(kinds->id, DISPATCH_PROPERTYGET, name, py::tuple());
    } catch (AutomationError& error) {
      // getattr(object, name, default), dir() and completion pass over what cannot be read.
      error.absentAttribute = kinds->WriteOnly();
      throw;
    }
  }
  // No type information: a property get without arguments if it is one, else a callable.
  try {
    return Invoke(kinds->id, DISPATCH_PROPERTYGET, name, py::tuple());
  } catch (const AutomationError& error) {
    // These three answers suggest a member that is no plain property get, so it is handed back to
    // be called. Other failures come from the read itself and must reach the script.
    if (error.hresult != DISP_E_MEMBERNOTFOUND && error.hresult != DISP_E_BADPARAMCOUNT &&
        error.hresult != DISP_E_PARAMNOTOPTIONAL)
      throw;
    return py::cast(BoundMember(self, kinds->id, name, false, nullptr));
  }
}

void DispatchProxy::SetAttribute(const py::str& name, py::handle value) {
  const MemberKinds kinds = Member(name);
  // By reference if the property has no other put, or if it has both and the value is itself a
  // proxy: 5 is put by value, an object by reference. An undescribed member gets a plain put.
  const bool byReference = kinds.putRef && (!kinds.put || py::isinstance<DispatchProxy>(value));
  Invoke(kinds.id, byReference ? DISPATCH_PROPERTYPUTREF : DISPATCH_PROPERTYPUT, name, py::tuple(), value);
}

py::object DispatchProxy::CallDefault(py::tuple args) {
  return Invoke(DISPID_VALUE, kGetOrCall, py::str("the default member"), std::move(args));
}

namespace {
py::tuple IndexArguments(py::handle index) {
  // Python packs x[1, 2] into the tuple (1, 2), which becomes two arguments; x[1] becomes one.
  if (py::isinstance<py::tuple>(index)) return py::reinterpret_borrow<py::tuple>(index);
  return py::make_tuple(index);
}
}  // namespace

py::object DispatchProxy::GetItem(py::handle index) { return CallDefault(IndexArguments(index)); }

void DispatchProxy::SetItem(py::handle index, py::handle value) {
  Invoke(DISPID_VALUE, DISPATCH_PROPERTYPUT, py::str("the default member"), IndexArguments(index), value);
}

size_t DispatchProxy::Length() {
  py::str name("Count");
  const MemberKinds kinds = Member(name);
  py::object count = Invoke(kinds.id, DISPATCH_PROPERTYGET, name, py::tuple());
  if (!py::isinstance<py::int_>(count)) throw py::type_error("Count is not a number");
  const long long value = count.cast<long long>();
  if (value < 0) throw py::value_error("Count is negative");
  return static_cast<size_t>(value);
}

py::object DispatchProxy::Iterate() {
  // The DISPID is fixed by automation, so no name is looked up; _NewEnum serves for messages
  // alone.
  py::object items = Invoke(DISPID_NEWENUM, kGetOrCall, py::str("_NewEnum"), py::tuple());
  if (!py::isinstance<VariantEnumerator>(items)) throw py::type_error("_NewEnum gave no enumerator");
  return items;
}

namespace {
IUnknown* IdentityOf(IDispatch* object) {
  IUnknown* identity = nullptr;
  // COM promises one IUnknown address per object, whichever interface is asked; other interfaces
  // carry no such promise. Should the query fail, the interface pointer itself stands in.
  if (FAILED(object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity))) || !identity) return object;
  identity->Release();  // the object keeps it alive; only its address is compared
  return identity;
}
}  // namespace

bool DispatchProxy::Equals(const DispatchProxy& other) const {
  return IdentityOf(Object()) == IdentityOf(other.Object());
}

// Uses the same identity as Equals, so proxies that compare equal hash alike, as dict and set
// need.
size_t DispatchProxy::Hash() const { return std::hash<const void*>()(IdentityOf(Object())); }

py::str DispatchProxy::Representation() const {
  char address[32];
  std::snprintf(address, sizeof address, "%p", static_cast<void*>(m_object.p));
  // Another thread may print a proxy but not call its object, so it gets the address and no type
  // name.
  if (m_owner != std::this_thread::get_id())
    return py::str("<quenbrook.Proxy of another thread at {}>").format(address);
  const WideText& type = Members().TypeName();
  return py::str("<quenbrook.Proxy {} at {}>")
      .format(type.empty() ? py::str("IDispatch") : TextToPython(type.data(), type.size()), address);
}

py::list DispatchProxy::Names() const {
  py::list names;
  for (const WideText& name : Members().Names()) names.append(TextToPython(name.data(), name.size()));
  return names;
}

namespace {

std::string LowerCase(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return text;
}

// The arguments in the order of the parameters: keyword arguments by the type library's
// names (in any case), those left out between them passed as missing.
py::tuple Arranged(const MemberDescription* member, const std::string& where, py::tuple args, py::dict keywords) {
  if (keywords.empty()) return args;
  if (!member) throw py::type_error(where + " takes no keyword arguments: its object has no type information");
  std::vector<py::object> slots;
  for (py::handle arg : args) slots.push_back(py::reinterpret_borrow<py::object>(arg));
  for (auto [key, value] : keywords) {
    const std::string name = LowerCase(key.cast<std::string>());
    size_t index = 0;
    while (index < member->parameters.size() && LowerCase(member->parameters[index].name) != name) ++index;
    if (index == member->parameters.size())
      throw py::type_error(where + " has no parameter '" + key.cast<std::string>() + "'");
    // For parameters a, b, c the call (1, c=3) grows the slots to 1, empty, 3, and b goes out as
    // missing; parameters after the last one given are not sent at all.
    if (index >= slots.size()) slots.resize(index + 1);
    // Catches a parameter given both by position and by name, and one named twice in different
    // case.
    if (slots[index]) throw py::type_error(where + " got more than one value for '" + key.cast<std::string>() + "'");
    slots[index] = py::reinterpret_borrow<py::object>(value);
  }
  py::tuple out(slots.size());
  // An empty slot is a null object; a None the caller passed is not null and is kept as None.
  for (size_t i = 0; i < slots.size(); ++i) out[i] = slots[i] ? slots[i] : py::cast(MissingArgument{});
  return out;
}

}  // namespace

py::object BoundMember::Call(py::tuple positional, py::dict keywords) {
  DispatchProxy& proxy = m_proxy.cast<DispatchProxy&>();
  py::tuple args = Arranged(m_description.get(), Quoted(m_name), std::move(positional), std::move(keywords));
  if (!m_put) return proxy.Invoke(m_id, kGetOrCall, m_name, std::move(args));
  if (args.empty()) throw py::type_error(Quoted(m_name) + ": the value to assign is missing");
  // The last argument is the value and those before it are the property's own: SetTag(1, 'x') puts
  // 'x' with the argument 1.
  py::tuple leading(args.size() - 1);
  for (size_t i = 0; i + 1 < args.size(); ++i) leading[i] = args[i];
  proxy.Invoke(m_id, DISPATCH_PROPERTYPUT, m_name, leading, args[args.size() - 1]);
  return py::none();
}

py::str BoundMember::Representation() const {
  return py::str("<quenbrook member {}{}>").format(m_put ? "Set" : "", m_name);
}

py::str BoundMember::Name() const { return m_put ? py::str("Set{}").format(m_name) : m_name; }

py::object BoundMember::Documentation() const {
  if (!m_description) return py::none();
  PythonMember shown = PythonMemberOf(*m_description);
  shown.name = Name().cast<std::string>();
  return py::str(DocumentationText(shown));
}

py::object BoundMember::Signature() const {
  if (!m_description) return py::none();
  py::module_ inspect = py::module_::import("inspect");
  py::object literal = py::module_::import("ast").attr("literal_eval");
  py::object parameter = inspect.attr("Parameter");
  const PythonMember shown = PythonMemberOf(*m_description);
  py::list parameters;
  for (const PythonParameter& param : shown.parameters) {
    // The default is the described literal if Python can read it, else Missing for an optional
    // parameter, else none.
    py::object fallback = param.optional ? py::cast(MissingArgument{}) : parameter.attr("empty");
    if (param.value) {
      try {
        fallback = literal(*param.value);
      } catch (const py::error_already_set&) {  // a value Python writes no literal of (inf)
      }
    }
    parameters.append(parameter(param.name, parameter.attr("POSITIONAL_OR_KEYWORD"), py::arg("default") = fallback,
                                py::arg("annotation") = param.type));
  }
  return inspect.attr("Signature")(parameters, py::arg("return_annotation") = shown.returns);
}

VariantEnumerator::VariantEnumerator(IEnumVARIANT* items) : m_items(items), m_owner(std::this_thread::get_id()) {}

py::object VariantEnumerator::Next() {
  CheckOwningThread(m_owner);
  OwnedVariant item;
  ULONG fetched = 0;
  const HRESULT hr = m_items->Next(1, &item.v, &fetched);
  if (FAILED(hr)) ThrowAutomationError(hr, "the enumerator failed");
  // S_FALSE with nothing fetched is the ordinary end of the items, not an error; StopIteration
  // ends the for loop.
  if (hr != S_OK || fetched != 1) throw py::stop_iteration();
  return FromVariant(item.v);
}

void DefineProxyClasses(py::module_& module) {
  // __bool__ is defined because Python would otherwise ask __len__, which calls Count: an empty
  // collection would be false and an object without Count would raise.
  py::class_<DispatchProxy>(module, "Proxy", "An automation object reached by late binding.")
      .def("__getattr__", &DispatchProxy::GetAttribute)
      .def("__setattr__", &DispatchProxy::SetAttribute)
      .def("__call__", [](DispatchProxy& self, py::args args) { return self.CallDefault(args); })
      .def("__getitem__", &DispatchProxy::GetItem)
      .def("__setitem__", &DispatchProxy::SetItem)
      .def("__len__", &DispatchProxy::Length)
      .def("__iter__", &DispatchProxy::Iterate)
      .def("__bool__", [](const DispatchProxy&) { return true; })
      .def("__eq__",
           [](const DispatchProxy& self, py::handle other) {
             return py::isinstance<DispatchProxy>(other) && self.Equals(other.cast<const DispatchProxy&>());
           })
      .def("__hash__", &DispatchProxy::Hash)
      .def("__repr__", &DispatchProxy::Representation)
      .def("__dir__", &DispatchProxy::Names);
  py::class_<BoundMember>(module, "Member", "A method, or a property that takes arguments, of a quenbrook.Proxy.")
      .def("__call__", [](BoundMember& self, py::args args, py::kwargs keywords) { return self.Call(args, keywords); })
      // A descriptor, so that help() and pydoc show it as the routine it is.
      .def(
          "__get__", [](py::object self, py::handle, py::handle) { return self; }, py::arg("instance"),
          py::arg("owner") = py::none())
      // The type's own __name__ cannot be replaced; a member's is looked up past it.
      .def("__getattr__",
           [](const BoundMember& self, const std::string& name) -> py::object {
             if (name == "__name__" || name == "__qualname__") return self.Name();
             throw py::attribute_error("'quenbrook.Member' object has no attribute '" + name + "'");
           })
      .def_property_readonly("__doc__", &BoundMember::Documentation)
      .def_property_readonly("__signature__", &BoundMember::Signature)
      .def("__repr__", &BoundMember::Representation);
  py::class_<VariantEnumerator>(module, "Enumerator", "The items of an automation collection (its _NewEnum).")
      .def("__iter__", [](py::object self) { return self; })
      .def("__next__", &VariantEnumerator::Next);
  py::class_<MissingArgument>(module, "MissingArgument", "The type of quenbrook.Missing.")
      .def("__repr__", [](const MissingArgument&) { return "quenbrook.Missing"; });
  // Made after its class is registered, as the cast needs it. Arranged and Signature make
  // instances of their own, so a missing argument is to be known by its type, not by identity with
  // this one.
  module.attr("Missing") = MissingArgument{};
}
