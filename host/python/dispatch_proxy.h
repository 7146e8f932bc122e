// quenbrook.Proxy: an automation object reached by late binding. Attribute reads are
// property gets (or, for methods and properties that take arguments, a callable bound
// member), attribute writes are property puts, calls and indexing go to the default
// member, iteration to _NewEnum, len() to Count.
#pragma once
#include <atlbase.h>
#include <pybind11/pybind11.h>

#include <memory>
#include <optional>
#include <thread>

#include "host/automation/member_table.h"
#include "host/python/text_conversion.h"

class DispatchProxy {
 public:
  // Takes a reference of its own; the object belongs to the calling thread.
  explicit DispatchProxy(IDispatch* object);

  // The object, after checking that the calling thread owns it.
  IDispatch* Object() const;

  pybind11::object GetAttribute(const pybind11::str& name);
  void SetAttribute(const pybind11::str& name, pybind11::handle value);
  // Invoke with positional arguments; with `assigned` a put whose value it is.
  pybind11::object Invoke(DISPID id, WORD flags, const pybind11::str& name, pybind11::tuple args,
                          pybind11::handle assigned = pybind11::handle());
  pybind11::object CallDefault(pybind11::tuple args);
  pybind11::object GetItem(pybind11::handle index);
  void SetItem(pybind11::handle index, pybind11::handle value);
  size_t Length();
  pybind11::object Iterate();
  bool Equals(const DispatchProxy& other) const;
  size_t Hash() const;
  pybind11::str Representation() const;
  pybind11::list Names() const;

 private:
  MemberTable& Members() const;
  // The member by that name; nullopt when the object has none.
  std::optional<MemberKinds> Lookup(const WideText& name) const;
  // The member by that name, else AttributeError.
  MemberKinds Member(const pybind11::str& name) const;
  [[noreturn]] void ThrowNoMember(const pybind11::str& name) const;

  CComPtr<IDispatch> m_object;
  std::thread::id m_owner;
  mutable std::shared_ptr<MemberTable> m_members;  // found on first use
};

// A method, or a property that takes arguments, bound to its object; called, it gets the
// property or calls the method. As a put ("Set" before the name: tag.SetPlayCount(address,
// 5)) its last argument is the value assigned.
class BoundMember {
 public:
  BoundMember(pybind11::object proxy, DISPID id, pybind11::str name, bool put,
              std::shared_ptr<const MemberDescription> description)
      : m_proxy(std::move(proxy)),
        m_id(id),
        m_name(std::move(name)),
        m_put(put),
        m_description(std::move(description)) {}
  pybind11::object Call(pybind11::tuple args, pybind11::dict keywords);
  pybind11::str Representation() const;
  pybind11::str Name() const;
  // From the type information (None without): the help text, and an inspect.Signature.
  pybind11::object Documentation() const;
  pybind11::object Signature() const;

 private:
  pybind11::object m_proxy;  // the quenbrook.Proxy
  DISPID m_id;
  pybind11::str m_name;
  bool m_put;
  std::shared_ptr<const MemberDescription> m_description;  // null without type information
};

// quenbrook.Enumerator: the IEnumVARIANT an object's _NewEnum gives, as a Python iterator.
class VariantEnumerator {
 public:
  explicit VariantEnumerator(IEnumVARIANT* items);  // takes a reference of its own
  pybind11::object Next();                          // raises StopIteration at the end

 private:
  CComPtr<IEnumVARIANT> m_items;
  std::thread::id m_owner;
};

// quenbrook.Missing: passed for an optional argument that is left out in the middle.
struct MissingArgument {};

void DefineProxyClasses(pybind11::module_& module);
