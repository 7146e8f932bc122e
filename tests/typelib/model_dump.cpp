/*
 * Writes a parsed IDL module as the text dump expected of its generated type library. The entries
 * are walked in type library order, and each kind prints its attributes, names and members.
 * Interfaces take the longest path: the methods of the base chain, and for a dispatch view those
 * of IUnknown and IDispatch from stdole2, are first turned into flat function records and then
 * printed. A dual interface is printed twice, as its dispatch view and then as its v-table view.
 * The dumper keeps references to both modules, so they must outlive it.
 */
#include "model_dump.h"

#include <cstdio>
#include <map>
#include <vector>

#include "type_library_builder.h"
#include "type_library_order.h"

namespace {

std::string Hex(uint32_t v) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%x", v);
  return buffer;
}

// Missing text prints as (null) without quotes, which keeps it distinct from text that is present
// but empty, printed as a pair of quotes.
std::string Quoted(const std::optional<std::string>& text) { return text ? "\"" + *text + "\"" : "(null)"; }

std::string GuidText(const std::optional<idl::Guid>& g) {
  return "{" + (g ? g->text() : std::string("00000000-0000-0000-0000-000000000000")) + "}";
}

void Line(std::string& out, int indent, const std::string& text) {
  out.append(size_t(indent) * 2, ' ');
  out += text + "\n";
}

// One parameter as an automation description presents it.
struct Param {
  // Absent for the value parameter of a property put, which ends the printed list of names.
  std::optional<std::string> name;
  std::string type;
  unsigned flags = 0;
  std::optional<std::string> defaultValue;
};

struct Func {
  int32_t memid;
  std::string invkind;
  unsigned flags;
  // Counted in v-table entries, not bytes; the printing code multiplies it by the pointer size.
  int slot;
  std::string name;
  std::optional<std::string> help;
  std::string result;
  std::vector<Param> params;
  int optional;
};

class ModelDumper {
 public:
  // The module must have a library block, since its name is read here for every reference to a
  // type of this library.
  ModelDumper(const idl::Module& m, const idl::Module& stdole2)
      : m_(m), stdole2_(stdole2), order_(idl::TypeLibraryOrder(m)), kLib("\"" + m.library->name + "\"") {
    // Unnamed enums are numbered from 1 in type library order, not in the order of the module's
    // enum list. All names are settled before anything is printed, so an alias can refer to an
    // enum whose own entry comes later.
    size_t unnamed = 0;
    for (const idl::TypeLibraryEntry& e : order_) {
      if (e.kind == idl::EntryKind::Enum && m_.enums[e.index].tag.empty())
        enumNames_[e.index] = tlb::UnnamedEnumName(m_.file, ++unnamed);
    }
  }

  std::string Run() {
    const idl::Library& l = *m_.library;
    std::string out;
    Line(out, 0,
         "library guid " + GuidText(l.uuid) + " version " + std::to_string(l.version_major) + "." +
             std::to_string(l.version_minor) + " lcid " + std::to_string(l.lcid.value_or(0)) +
             " syskind 1 flags 0x8");  // loaded from a file: LIBFLAG_FHASDISKIMAGE
    Line(out, 0, "name \"" + l.name + "\" help " + Quoted(l.helpstring) + " helpcontext 0 helpfile (null)");
    Line(out, 0, "types " + std::to_string(order_.size()));
    for (size_t i = 0; i < order_.size(); ++i) Entry(out, i);
    return out;
  }

 private:
  static std::string Attributes(const char* kind, const std::optional<idl::Guid>& guid, unsigned flags, size_t funcs,
                                size_t vars, size_t impls, size_t vft) {
    return std::string("kind ") + kind + " guid " + GuidText(guid) + " flags " + Hex(flags) + " version 0.0 funcs " +
           std::to_string(funcs) + " vars " + std::to_string(vars) + " impls " + std::to_string(impls) + " vft " +
           std::to_string(vft);
  }

  void Entry(std::string& out, size_t i) {
    const idl::TypeLibraryEntry& e = order_[i];
    switch (e.kind) {
      case idl::EntryKind::Coclass: {
        const idl::Coclass& c = m_.coclasses[e.index];
        Line(out, 0, "type " + std::to_string(i) + " COCLASS");
        Line(out, 1, Attributes("COCLASS", c.uuid, 0x2, 0, 0, c.interfaces.size(), 0));
        Line(out, 1, "name \"" + c.name + "\" help " + Quoted(c.helpstring) + " helpcontext 0");
        for (size_t k = 0; k < c.interfaces.size(); ++k) {
          const idl::CoclassInterface& ci = c.interfaces[k];
          const idl::Interface& itf = m_.interfaces[ci.interface_index];
          // Bit 1 marks the default interface and bit 2 a source, so a default source interface
          // prints flags 0x3.
          Line(out, 1,
               "impl " + std::to_string(k) + " " + kLib + ".\"" + itf.name + "\" " +
                   (itf.dual ? "DISPATCH" : "INTERFACE") + " flags " +
                   Hex((ci.is_default ? 1 : 0) | (ci.is_source ? 2 : 0)));
        }
        break;
      }
      case idl::EntryKind::Alias: {
        const idl::Enum& en = m_.enums[e.index];
        Line(out, 0, "type " + std::to_string(i) + " ALIAS");
        Line(out, 1, Attributes("ALIAS", en.uuid, 0, 0, 0, 0, 0));
        Line(out, 1, "name \"" + en.name + "\" help " + Quoted(en.helpstring) + " helpcontext 0");
        // The typedef name is a type of its own that points to the enum's entry, which goes by its
        // tag or its generated name.
        Line(out, 1, "alias USERDEFINED(" + kLib + ".\"" + EnumName(e.index) + "\" ENUM)");
        break;
      }
      case idl::EntryKind::Enum: {
        const idl::Enum& en = m_.enums[e.index];
        Line(out, 0, "type " + std::to_string(i) + " ENUM");
        Line(out, 1, Attributes("ENUM", std::nullopt, 0, 0, en.constants.size(), 0, 0));
        Line(out, 1, "name \"" + EnumName(e.index) + "\" help (null) helpcontext 0");
        for (size_t k = 0; k < en.constants.size(); ++k) {
          // Constants have no ids in the model, so the id is built from the position: the third
          // constant gets 0x40000002.
          Line(out, 2,
               "var " + std::to_string(k) + " memid " + Hex(0x40000000 + uint32_t(k)) +
                   " kind 2 flags 0x0 type I4 value I4 " + std::to_string(en.constants[k].value));
          Line(out, 3, "name \"" + en.constants[k].name + "\" help (null) helpcontext 0");
        }
        break;
      }
      case idl::EntryKind::Record: {
        const idl::Struct& st = m_.structs[e.index];
        Line(out, 0, "type " + std::to_string(i) + " RECORD");
        Line(out, 1, Attributes("RECORD", st.uuid, 0, 0, st.fields.size(), 0, 0));
        Line(out, 1, "name \"" + st.name + "\" help " + Quoted(st.helpstring) + " helpcontext 0");
        for (size_t k = 0; k < st.fields.size(); ++k) {
          const idl::StructField& field = st.fields[k];
          std::string type = TypeText(m_, field.type);
          // The number after the colon is the array's size, not its last index: a long field of
          // size 4 prints as CARRAY(I4 0:4).
          if (field.array_size) type = "CARRAY(" + type + " 0:" + std::to_string(*field.array_size) + ")";
          Line(out, 2,
               "var " + std::to_string(k) + " memid " + Hex(0x40000000 + uint32_t(k)) + " kind 0 flags 0x0 type " +
                   type);
          Line(out, 3, "name \"" + field.name + "\" help (null) helpcontext 0");
        }
        break;
      }
      case idl::EntryKind::Interface: {
        const idl::Interface& itf = m_.interfaces[e.index];
        Line(out, 0, "type " + std::to_string(i) + (itf.dual ? " DISPATCH" : " INTERFACE"));
        Interface(out, itf, itf.dual, 0);
        break;
      }
    }
  }

  // The generated name wins; enums with a tag are not in the map and answer with the tag.
  std::string EnumName(size_t index) const {
    auto known = enumNames_.find(index);
    return known != enumNames_.end() ? known->second : m_.enums[index].tag;
  }

  // The reference must come from module m, because its index is looked up in that module's
  // interfaces and the library name printed is that module's. This is why types of stdole2 members
  // are resolved against stdole2.
  std::string BaseType(const idl::Module& m, const idl::TypeRef& t) const {
    std::string lib = "\"" + m.library->name + "\"";
    switch (t.base) {
      case idl::BaseType::Void: return "VOID";
      case idl::BaseType::Long: return t.is_unsigned ? "UI4" : "I4";
      case idl::BaseType::Short: return t.is_unsigned ? "UI2" : "I2";
      case idl::BaseType::Int: return t.is_unsigned ? "UINT" : "INT";
      case idl::BaseType::Char: return t.is_unsigned ? "UI1" : "I1";
      case idl::BaseType::Byte: return "UI1";
      case idl::BaseType::Float: return "R4";
      case idl::BaseType::Double: return "R8";
      case idl::BaseType::Bstr: return "BSTR";
      case idl::BaseType::VariantBool: return "BOOL";
      case idl::BaseType::Date: return "DATE";
      case idl::BaseType::Variant: return "VARIANT";
      case idl::BaseType::Hresult: return "HRESULT";
      case idl::BaseType::Scode: return "ERROR";
      case idl::BaseType::Unknown: return "UNKNOWN";
      case idl::BaseType::Dispatch: return "DISPATCH";
      case idl::BaseType::Named:
        // A named enum is referred to through its alias entry, not through the enum entry behind
        // it.
        if (t.named_kind == idl::NamedKind::Enum) return "USERDEFINED(" + lib + ".\"" + t.name + "\" ALIAS)";
        if (t.named_kind == idl::NamedKind::Struct) return "USERDEFINED(" + lib + ".\"" + t.name + "\" RECORD)";
        return "USERDEFINED(" + lib + ".\"" + t.name + "\" " +
               (m.interfaces[t.named_index].dual ? "DISPATCH" : "INTERFACE") + ")";
    }
    return "?";
  }

  // With its pointers; IUnknown* and IDispatch* are the automation types themselves.
  std::string TypeText(const idl::Module& m, const idl::TypeRef& t, int dropPointers = 0) const {
    // dropPointers takes off the level a return value has only because it is passed by address. A
    // BSTR* result drops from one level to none and prints BSTR. An IDispatch** has two levels:
    // one is dropped, the other belongs to the DISPATCH type itself, so it prints DISPATCH, while
    // the same parameter undropped prints PTR(DISPATCH).
    int levels = t.pointer_level - dropPointers;
    if ((t.base == idl::BaseType::Unknown || t.base == idl::BaseType::Dispatch) && levels > 0) --levels;
    std::string text = BaseType(m, t);
    for (int i = 0; i < levels; ++i) text = "PTR(" + text + ")";
    return text;
  }

  // The members of `itf` of module `mod`, whose v-table starts at `firstSlot`, `level`
  // interfaces below IUnknown.
  std::vector<Func> Funcs(const idl::Module& mod, const idl::Interface& itf, bool dispatchForm, int firstSlot,
                          int level) const {
    std::vector<Func> funcs;
    for (size_t i = 0; i < itf.methods.size(); ++i) {
      const idl::Method& m = itf.methods[i];
      Func f;
      // A method without an id gets one from its interface's depth and its position, so ids of
      // different interfaces in a chain stay apart: the method at index 3 of an interface at level
      // 2 gets 0x60020003.
      f.memid = m.id ? *m.id : 0x60000000 + (level << 16) + int32_t(i);
      f.invkind = m.kind == idl::InvokeKind::Method        ? "FUNC"
                  : m.kind == idl::InvokeKind::PropertyGet ? "PROPERTYGET"
                  : m.kind == idl::InvokeKind::PropertyPut ? "PROPERTYPUT"
                                                           : "PROPERTYPUTREF";
      f.flags = (m.restricted ? 0x1 : 0) | (m.hidden ? 0x40 : 0);
      f.slot = firstSlot + int(i);
      f.name = m.name;
      f.help = m.helpstring;
      f.result = TypeText(mod, m.return_type);
      f.optional = 0;
      bool put = m.kind == idl::InvokeKind::PropertyPut || m.kind == idl::InvokeKind::PropertyPutRef;
      for (size_t p = 0; p < m.parameters.size(); ++p) {
        const idl::Parameter& param = m.parameters[p];
        // In the dispatch view a trailing retval parameter becomes the result, one pointer level
        // lower, and leaves the parameter list. The v-table view keeps it as a parameter and keeps
        // the declared return type.
        if (dispatchForm && param.retval && p + 1 == m.parameters.size()) {
          f.result = TypeText(mod, param.type, 1);
          continue;
        }
        Param out;
        // The last parameter of a put is the assigned value and carries no name.
        if (!(put && p + 1 == m.parameters.size())) out.name = param.name;
        out.type = TypeText(mod, param.type);
        out.flags = (param.in ? 0x1 : 0) | (param.out ? 0x2 : 0) | (param.retval ? 0x8 : 0) |
                    (param.optional ? 0x10 : 0) | (param.default_value ? 0x20 : 0);
        if (param.optional) ++f.optional;
        if (param.default_value) {
          // Integer defaults print under the parameter's own type for VARIANT_BOOL and short, and
          // as I4 for the rest.
          std::string vt = param.type.base == idl::BaseType::VariantBool ? "BOOL"
                           : param.type.base == idl::BaseType::Short     ? "I2"
                                                                         : "I4";
          out.defaultValue = param.default_value->is_string ? "BSTR \"" + param.default_value->text + "\""
                                                            : vt + " " + std::to_string(param.default_value->integer);
        }
        f.params.push_back(out);
      }
      // Done after the parameters, so that only a method whose HRESULT was not replaced by a
      // retval type ends up as VOID.
      if (dispatchForm && f.result == "HRESULT") f.result = "VOID";
      funcs.push_back(f);
    }
    return funcs;
  }

  // Prints one view of the interface: members are collected first, because the attribute line
  // ahead of them needs their count. A depth of 0 is the entry itself, 1 the partner view printed
  // inside it.
  void Interface(std::string& out, const idl::Interface& itf, bool dispatchForm, int depth) const {
    // The dispatch view is no v-table interface, and lists IUnknown's and IDispatch's members first.
    unsigned flags = (itf.dual ? 0x40 : 0) | (itf.nonextensible ? 0x80 : 0) |
                     ((itf.oleautomation || itf.dual) && !dispatchForm ? 0x100 : 0) | 0x1000;
    std::vector<Func> funcs;
    if (dispatchForm) {
      const idl::Interface* unknown = stdole2_.find_interface("IUnknown");
      const idl::Interface* dispatch = stdole2_.find_interface("IDispatch");
      // Both interfaces must be described in stdole2. IUnknown's members take slots from 0 and
      // IDispatch's from 3.
      funcs = Funcs(stdole2_, *unknown, true, 0, 0);
      for (const Func& f : Funcs(stdole2_, *dispatch, true, 3, 1)) funcs.push_back(f);
    }
    // Marks how many leading records come from stdole2. It is zero in the v-table view, so the
    // lookup of inherited names further down applies to the dispatch view alone.
    size_t inherited = funcs.size();
    // The members of the interfaces of this library it derives from come first in its
    // v-table; its dispatch view lists them too, its v-table view only its own.
    int slot = 7, level = 2;
    // Slots and levels advance for every link, even one whose members are not listed. With a base
    // of 2 methods and 3 of its own, an interface's own members start at slot 9 and level 3, and
    // slot ends at 12, which gives a v-table size of 48 in 4-byte entries.
    for (const idl::Interface* link : Chain(itf)) {
      if (dispatchForm || link == &itf)
        for (const Func& f : Funcs(m_, *link, dispatchForm, slot, level)) funcs.push_back(f);
      slot += int(link->methods.size());
      ++level;
    }
    size_t slots = dispatchForm ? 7 : size_t(slot);
    // A dispatch view's v-table is IDispatch's on this machine; a v-table interface of this
    // SYS_WIN32 file answers in 4-byte entries, as the file stores it.
    Line(out, 1,
         Attributes(dispatchForm ? "DISPATCH" : "INTERFACE", itf.uuid, flags, funcs.size(), 0, 1,
                    dispatchForm ? slots * sizeof(void*) : slots * 4));
    Line(out, 1, "name \"" + itf.name + "\" help " + Quoted(itf.helpstring) + " helpcontext 0");
    // Every dispatch view derives from IDispatch; a v-table view from its base's v-table view.
    if (itf.base_index && !dispatchForm) {
      Line(out, 1, "impl 0 " + kLib + ".\"" + m_.interfaces[*itf.base_index].name + "\" INTERFACE flags 0x0");
    } else {
      Line(out, 1, "impl 0 \"stdole\".\"IDispatch\" INTERFACE flags 0x0");
    }
    for (size_t i = 0; i < funcs.size(); ++i) {
      const Func& f = funcs[i];
      // The offset uses this machine's pointer size, unlike the v-table size above: slot 7 prints
      // as 56 where pointers have 8 bytes.
      Line(out, 2,
           "func " + std::to_string(i) + " memid " + Hex(uint32_t(f.memid)) + " " + f.invkind + " " +
               (dispatchForm ? "DISPATCH" : "PUREVIRTUAL") + " callconv 4 flags " + Hex(f.flags) + " oVft " +
               std::to_string(f.slot * int(sizeof(void*))) + " params " + std::to_string(f.params.size()) +
               " optional " + std::to_string(f.optional) + " result " + f.result);
      // Documentation and names answer for the first member with the id; inherited members
      // answer from the interface that declares them, in its v-table form.
      const Func* first = &f;
      // A property's get and put share an id, so the one listed later prints the name, help and
      // parameter names of the earlier. The search ends at f itself at the latest.
      for (const Func& g : funcs)
        if (g.memid == f.memid) {
          first = &g;
          break;
        }
      // Declared outside the branch because first points into it and is used until the names are
      // printed.
      std::vector<Func> declared;
      if (i < inherited) {
        declared = i < 3 ? Funcs(stdole2_, *stdole2_.find_interface("IUnknown"), false, 0, 0)
                         : Funcs(stdole2_, *stdole2_.find_interface("IDispatch"), false, 3, 1);
        // IUnknown's three members come first, so record 4 is entry 1 of IDispatch.
        first = &declared[i < 3 ? i : i - 3];
      }
      Line(out, 3, "name \"" + first->name + "\" help " + Quoted(first->help) + " helpcontext 0");
      std::string names = "names \"" + first->name + "\"";
      for (const Param& p : first->params) {
        // Names stop at the first parameter without one, so the value of a put is left out.
        if (!p.name) break;
        names += " \"" + *p.name + "\"";
      }
      Line(out, 3, names);
      // Types, flags and defaults come from the member itself, even where its names came from
      // another record.
      for (size_t p = 0; p < f.params.size(); ++p) {
        std::string text = "param " + std::to_string(p) + " " + f.params[p].type + " flags " + Hex(f.params[p].flags);
        if (f.params[p].defaultValue) text += " default " + *f.params[p].defaultValue;
        Line(out, 3, text);
      }
    }
    // The dispatch view at depth 0 prints the v-table view as its partner. That nested call, at
    // depth 1, only names its partner, which ends the recursion.
    if (!itf.dual) return;
    if (depth == 0) {
      Line(out, 1, "partner view:");
      Interface(out, itf, false, 1);
    } else {
      Line(out, 1, "partner DISPATCH");
    }
  }

  // The interfaces of this library `itf` derives from, the farthest first, then `itf`.
  std::vector<const idl::Interface*> Chain(const idl::Interface& itf) const {
    // Each base is inserted at the front: for C deriving from B deriving from A the result is A,
    // B, C, the order in which their slots are laid out.
    std::vector<const idl::Interface*> chain;
    for (const idl::Interface* link = &itf; link != nullptr;
         link = link->base_index ? &m_.interfaces[*link->base_index] : nullptr)
      chain.insert(chain.begin(), link);
    return chain;
  }

  const idl::Module& m_;
  const idl::Module& stdole2_;
  std::vector<idl::TypeLibraryEntry> order_;
  const std::string kLib;
  std::map<size_t, std::string> enumNames_;
};

}  // namespace

std::string DumpModel(const idl::Module& module, const idl::Module& stdole2) {
  return ModelDumper(module, stdole2).Run();
}
