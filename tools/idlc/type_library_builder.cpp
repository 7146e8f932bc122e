/*
 * Turns a parsed module into the library description that is later written out. It checks the
 * library block, then fixes the position of each entry and remembers it by module index, and only
 * then makes the entries, so one may refer to another that is made later. References to the
 * module's own types become entry indexes, while IUnknown and IDispatch as bases become imported
 * types, added on first use. Record layouts are less free: they read the size of entries that must
 * already be made. Errors in the source throw with the position of the construct concerned.
 */
#include "type_library_builder.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "idl_error.h"
#include "type_library_order.h"

namespace tlb {
namespace {

// Values of the documented flag sets.
constexpr uint16_t kTypeFlagCanCreate = 0x2, kTypeFlagDual = 0x40, kTypeFlagNonExtensible = 0x80,
                   kTypeFlagOleAutomation = 0x100, kTypeFlagDispatchable = 0x1000;
constexpr uint16_t kFuncFlagRestricted = 0x1, kFuncFlagHidden = 0x40;
constexpr uint16_t kParamIn = 0x1, kParamOut = 0x2, kParamRetval = 0x8, kParamOptional = 0x10, kParamHasDefault = 0x20;
constexpr int32_t kImplDefault = 0x1, kImplSource = 0x2;
constexpr uint32_t kFuncPureVirtual = 1;
// Record fields and enumeration constants are numbered from here by position; interface members
// without an id of their own are numbered from the next constant.
constexpr int32_t kFirstConstantId = 0x40000000;
constexpr int32_t kFirstMemberId = 0x60000000;

constexpr idl::Guid kStdOle2Libid{0x00020430, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr idl::Guid kIUnknown{0x00000000, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr idl::Guid kIDispatch{0x00020400, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// Drops the directory, split at forward slashes only, and the last extension: "idl/shapes.v2.idl"
// gives "shapes.v2". A name without a dot stays whole.
std::string Stem(const std::string& path) {
  size_t slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  size_t dot = name.find_last_of('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

// One object builds one library. Run moves lib_ out at its end, so it is meant to be called once.
class Builder {
 public:
  explicit Builder(const idl::Module& module) : module_(module) {}

  Library Run() {
    if (!module_.library) throw idl::IdlError({module_.file, 0, 0}, "no library block: no type library to write");
    const idl::Library& l = *module_.library;
    if (!l.uuid) throw idl::IdlError(l.position, "library " + l.name + " has no uuid");
    lib_.name = l.name;
    lib_.libid = *l.uuid;
    lib_.version_major = l.version_major;
    lib_.version_minor = l.version_minor;
    lib_.lcid = l.lcid.value_or(0);
    lib_.help = l.helpstring;
    for (const std::string& file : l.importlibs) {
      if (file != "stdole2.tlb")
        throw idl::IdlError(l.position, "importlib(\"" + file + "\"): only stdole2.tlb is known");
      stdole2_ = lib_.imports.size();
      lib_.imports.push_back({kStdOle2Libid, 2, 0, 0, file});
    }

    std::vector<idl::TypeLibraryEntry> order = idl::TypeLibraryOrder(module_);
    size_t unnamed = 0;
    // Fills the maps before the first MakeEntry call, since any entry may need any position.
    // Unnamed enumerations are numbered from 1 in entry order. Enum entries get no map of their
    // own, because references to an enumeration go to its alias.
    for (size_t i = 0; i < order.size(); ++i) {
      if (order[i].kind == idl::EntryKind::Interface) interfaceEntry_[order[i].index] = i;
      if (order[i].kind == idl::EntryKind::Alias) aliasEntry_[order[i].index] = i;
      if (order[i].kind == idl::EntryKind::Record) recordEntry_[order[i].index] = i;
      if (order[i].kind == idl::EntryKind::Enum && module_.enums[order[i].index].tag.empty())
        enumName_[order[i].index] = UnnamedEnumName(module_.file, ++unnamed);
    }
    // Appending in order puts entry i at the index the maps already hold for it. While entry i is
    // being made, lib_.entries holds only the entries before it.
    for (size_t i = 0; i < order.size(); ++i) lib_.entries.push_back(MakeEntry(order[i], i));
    return std::move(lib_);
  }

 private:
  Entry MakeEntry(const idl::TypeLibraryEntry& item, size_t position) {
    Entry e;
    // These values stand for every kind but records, for which MakeRecord replaces both.
    e.size_instance = 4;
    e.alignment = 4;
    switch (item.kind) {
      case idl::EntryKind::Coclass: {
        const idl::Coclass& c = module_.coclasses[item.index];
        e.kind = TypeKind::Coclass;
        e.name = c.name;
        e.guid = c.uuid;
        e.help = c.helpstring;
        e.flags = kTypeFlagCanCreate;
        for (const idl::CoclassInterface& ci : c.interfaces)
          e.impls.push_back({InterfaceTarget(ci.interface_index),
                             (ci.is_default ? kImplDefault : 0) | (ci.is_source ? kImplSource : 0)});
        break;
      }
      case idl::EntryKind::Interface: MakeInterface(module_.interfaces[item.index], e); break;
      case idl::EntryKind::Record: MakeRecord(module_.structs[item.index], e); break;
      case idl::EntryKind::Alias: {
        const idl::Enum& en = module_.enums[item.index];
        e.kind = TypeKind::Alias;
        e.name = en.name;
        e.guid = en.uuid;
        e.help = en.helpstring;
        e.alias.vt = Vt::UserDefined;
        // Points at the entry right behind the alias, so the order must place an enumeration
        // directly after its alias. The alias carries the name, uuid and help text, the
        // enumeration its tag and constants.
        e.alias.target = {false, position + 1};
        break;
      }
      case idl::EntryKind::Enum: {
        const idl::Enum& en = module_.enums[item.index];
        e.kind = TypeKind::Enum;
        e.name = en.tag.empty() ? enumName_[item.index] : en.tag;
        for (size_t i = 0; i < en.constants.size(); ++i) {
          const idl::EnumConstant& k = en.constants[i];
          // Has to come before the cast to int32_t below, which would drop the upper bits of a
          // larger value.
          if (k.value < INT32_MIN || k.value > INT32_MAX)
            throw idl::IdlError(k.position, k.name + ": the value does not fit 32 bits");
          Var v;
          v.name = k.name;
          // Ids follow the order of declaration, so the third constant gets 0x40000002.
          v.memid = kFirstConstantId + int32_t(i);
          v.type.vt = Vt::I4;
          v.value = {Vt::I4, int32_t(k.value), {}};
          e.vars.push_back(v);
        }
        break;
      }
    }
    return e;
  }

  // Size and alignment of a field's type in a SYS_WIN32 library (4-byte pointers).
  struct Layout {
    uint32_t size;
    uint32_t alignment;
  };
  Layout LayoutOf(const Type& t) const {
    switch (t.vt) {
      case Vt::I1:
      case Vt::UI1: return {1, 1};
      case Vt::I2:
      case Vt::UI2:
      case Vt::Bool: return {2, 2};
      case Vt::R8:
      case Vt::Date:
      case Vt::Cy:
      case Vt::I8:
      case Vt::UI8: return {8, 8};
      case Vt::Variant: return {16, 8};
      case Vt::CArray: {
        // An array aligns like a single element: long[3] has size 12 and alignment 4.
        Layout element = LayoutOf(t.inner.front());
        return {element.size * t.elements, element.alignment};
      }
      case Vt::UserDefined: {
        // A record held by value must have been made earlier, as its final size is read here; at()
        // throws std::out_of_range for an entry that does not exist yet. Pointers take the default
        // case and look nothing up, so a record can hold a pointer to itself.
        const Entry& target = lib_.entries.at(t.target.index);
        if (target.kind == TypeKind::Record) return {target.size_instance, target.alignment};
        return {4, 4};  // an enumeration's alias
      }
      default: return {4, 4};  // 32-bit integers, reals and every pointer
    }
  }

  // Fields laid out in order at their natural alignment, as the C compilers of the
  // library's system place them.
  void MakeRecord(const idl::Struct& s, Entry& e) {
    e.kind = TypeKind::Record;
    e.name = s.name;
    e.guid = s.uuid;
    e.help = s.helpstring;
    // An alignment of 1 is the neutral start for the maximum taken below. A record without fields
    // ends with size 0 and alignment 1.
    uint32_t offset = 0, alignment = 1;
    for (size_t i = 0; i < s.fields.size(); ++i) {
      const idl::StructField& field = s.fields[i];
      Var v;
      v.name = field.name;
      v.memid = kFirstConstantId + int32_t(i);
      v.varkind = 0;  // VAR_PERINSTANCE
      v.type = MakeType(field.type);
      // The array goes around the finished field type, pointers included, so a pointer field with
      // an array size becomes an array of pointers. This must happen before LayoutOf, which needs
      // the whole type.
      if (field.array_size) {
        Type array;
        array.vt = Vt::CArray;
        array.elements = *field.array_size;
        array.inner.push_back(std::move(v.type));
        v.type = std::move(array);
      }
      Layout layout = LayoutOf(v.type);
      // Rounds up to the field's alignment. For short, double, unsigned char the offsets are 0, (2
      // + 7) / 8 * 8 = 8, and 16.
      offset = (offset + layout.alignment - 1) / layout.alignment * layout.alignment;
      v.offset = offset;
      offset += layout.size;
      alignment = std::max(alignment, layout.alignment);
      e.vars.push_back(std::move(v));
    }
    // The size is rounded up to the largest alignment, so that records in an array stay aligned.
    // The example above ends at 17 and gets size 24 with alignment 8.
    e.size_instance = (offset + alignment - 1) / alignment * alignment;
    e.alignment = uint16_t(alignment);
  }

  // Translates a module's interface index into an entry reference, and throws if the entry order
  // left that interface out.
  Target InterfaceTarget(size_t interfaceIndex) const {
    auto known = interfaceEntry_.find(interfaceIndex);
    if (known == interfaceEntry_.end())
      throw idl::IdlError(module_.interfaces[interfaceIndex].position, "interface not in the type library");
    return {false, known->second};
  }

  // Finds an imported type by name or adds it, so several interfaces with the same base share one
  // import. Without the importlib there is no library to tie it to, hence the error.
  Target Imported(const std::string& name, const idl::Guid& guid, const idl::SourcePosition& where) {
    if (!stdole2_) throw idl::IdlError(where, name + " needs importlib(\"stdole2.tlb\") in the library");
    for (size_t i = 0; i < lib_.imported_types.size(); ++i)
      if (lib_.imported_types[i].name == name) return {true, i};
    lib_.imported_types.push_back({*stdole2_, name, guid, TypeKind::Interface});
    return {true, lib_.imported_types.size() - 1};
  }

  // Inheritance depth and v-table size of an interface, its own members included.
  void Inherited(const idl::Interface& itf, int& depth, int& slots, int guard = 0) const {
    // Ends the recursion when bases form a loop. A chain of more than 64 bases inside the module
    // meets the same error.
    if (guard > 64) throw idl::IdlError(itf.position, "interface derives from itself");
    if (itf.base_index) {
      const idl::Interface& base = module_.interfaces[*itf.base_index];
      Inherited(base, depth, slots, guard + 1);
      depth += 1;
      slots += int(base.methods.size());
    } else if (itf.base_name == "IDispatch") {
      depth = 1;
      slots = 7;
    } else if (itf.base_name == "IUnknown") {
      depth = 0;
      slots = 3;
    } else {
      depth = -1;
      slots = 0;
    }
  }

  void MakeInterface(const idl::Interface& itf, Entry& e) {
    if (!itf.uuid) throw idl::IdlError(itf.position, "interface " + itf.name + " has no uuid");
    e.name = itf.name;
    e.guid = itf.uuid;
    e.help = itf.helpstring;
    // A dual interface counts as dispatchable whatever its base is.
    bool dispatchable = itf.dual || DerivesFromIDispatch(itf);
    e.kind = itf.dual ? TypeKind::Dispatch : TypeKind::Interface;
    e.flags = (itf.dual ? kTypeFlagDual : 0) | (itf.nonextensible ? kTypeFlagNonExtensible : 0) |
              ((itf.oleautomation || itf.dual) ? kTypeFlagOleAutomation : 0) |
              (dispatchable ? kTypeFlagDispatchable : 0);
    // A base from the module is referred to by its entry, the two system bases through an import.
    // With no base of either sort the list stays empty, and the writer then stores -1.
    if (itf.base_index)
      e.impls.push_back({InterfaceTarget(*itf.base_index), 0});
    else if (itf.base_name == "IDispatch")
      e.impls.push_back({Imported("IDispatch", kIDispatch, itf.position), 0});
    else if (itf.base_name == "IUnknown")
      e.impls.push_back({Imported("IUnknown", kIUnknown, itf.position), 0});
    int depth = 0, inherited = 0;
    Inherited(itf, depth, inherited);
    e.vtable_slots = inherited + int(itf.methods.size());
    for (size_t i = 0; i < itf.methods.size(); ++i) {
      const idl::Method& m = itf.methods[i];
      Func f;
      f.name = m.name;
      // An explicit id wins. Otherwise the id combines depth and position: the first method of an
      // interface directly under IDispatch, at depth 1, gets 0x60000000 + (2 << 16) = 0x60020000,
      // and under IUnknown 0x60010000. Methods at different levels of one chain thus do not share
      // an id.
      f.memid = m.id ? *m.id : kFirstMemberId + ((depth + 1) << 16) + int32_t(i);
      f.invkind = m.kind == idl::InvokeKind::Method        ? 1
                  : m.kind == idl::InvokeKind::PropertyGet ? 2
                  : m.kind == idl::InvokeKind::PropertyPut ? 4
                                                           : 8;
      f.funckind = kFuncPureVirtual;
      f.flags = (m.restricted ? kFuncFlagRestricted : 0) | (m.hidden ? kFuncFlagHidden : 0);
      f.help = m.helpstring;
      f.result = MakeType(m.return_type);
      // Own methods follow the inherited ones: with 7 slots from IDispatch, the first is in slot
      // 7. The writer turns slots into byte offsets.
      f.vtable_slot = inherited + int(i);
      bool put = m.kind == idl::InvokeKind::PropertyPut || m.kind == idl::InvokeKind::PropertyPutRef;
      for (size_t p = 0; p < m.parameters.size(); ++p) {
        const idl::Parameter& param = m.parameters[p];
        Param out;
        // The new value of a property put goes unnamed, as the established compilers write it.
        if (!(put && p + 1 == m.parameters.size())) out.name = param.name;
        out.type = MakeType(param.type);
        out.flags = (param.in ? kParamIn : 0) | (param.out ? kParamOut : 0) | (param.retval ? kParamRetval : 0) |
                    (param.optional ? kParamOptional : 0) | (param.default_value ? kParamHasDefault : 0);
        if (param.default_value) out.default_value = DefaultValue(param);
        f.params.push_back(std::move(out));
      }
      e.funcs.push_back(std::move(f));
    }
  }

  // Returns false when the chain is too deep instead of throwing. MakeInterface calls Inherited
  // afterwards, and that reports the loop.
  bool DerivesFromIDispatch(const idl::Interface& itf, int guard = 0) const {
    if (guard > 64) return false;
    if (itf.base_index) return DerivesFromIDispatch(module_.interfaces[*itf.base_index], guard + 1);
    return itf.base_name == "IDispatch";
  }

  // A string is stored as Bstr whatever the parameter's type. Pointer levels are ignored, named
  // types count as I4, and base types outside the list fall back to I4 too, so an integer default
  // on a VARIANT parameter is stored as I4.
  Value DefaultValue(const idl::Parameter& param) const {
    const idl::DefaultValue& d = *param.default_value;
    if (d.is_string) return {Vt::Bstr, 0, d.text};
    Type type = MakeTypeConst(param.type);
    Vt vt = type.vt == Vt::UserDefined ? Vt::I4 : type.vt;
    switch (vt) {
      case Vt::I2:
      case Vt::Bool:
      case Vt::I4:
      case Vt::UI4:
      case Vt::Int:
      case Vt::UInt:
      case Vt::UI1:
      case Vt::I1:
      case Vt::UI2: return {vt, d.integer, {}};
      default: return {Vt::I4, d.integer, {}};
    }
  }

  // Translates the base type alone. MakeType adds the pointers, while DefaultValue wants the type
  // without them.
  Type MakeTypeConst(const idl::TypeRef& ref) const {
    Type t;
    switch (ref.base) {
      case idl::BaseType::Void: t.vt = Vt::Void; break;
      case idl::BaseType::Long: t.vt = ref.is_unsigned ? Vt::UI4 : Vt::I4; break;
      case idl::BaseType::Short: t.vt = ref.is_unsigned ? Vt::UI2 : Vt::I2; break;
      case idl::BaseType::Int: t.vt = ref.is_unsigned ? Vt::UInt : Vt::Int; break;
      case idl::BaseType::Char: t.vt = ref.is_unsigned ? Vt::UI1 : Vt::I1; break;
      case idl::BaseType::Byte: t.vt = Vt::UI1; break;
      case idl::BaseType::Float: t.vt = Vt::R4; break;
      case idl::BaseType::Double: t.vt = Vt::R8; break;
      case idl::BaseType::Bstr: t.vt = Vt::Bstr; break;
      case idl::BaseType::VariantBool: t.vt = Vt::Bool; break;
      case idl::BaseType::Date: t.vt = Vt::Date; break;
      case idl::BaseType::Variant: t.vt = Vt::Variant; break;
      case idl::BaseType::Hresult: t.vt = Vt::Hresult; break;
      case idl::BaseType::Scode: t.vt = Vt::Error; break;
      case idl::BaseType::Unknown: t.vt = Vt::Unknown; break;
      case idl::BaseType::Dispatch: t.vt = Vt::Dispatch; break;
      case idl::BaseType::Named: {
        t.vt = Vt::UserDefined;
        // Each kind of name has its own index space in the module, so the kind selects the map. An
        // unresolved name also lands on the interface map, which is why the test below checks the
        // kind as well as the lookup.
        const std::map<size_t, size_t>& entries = ref.named_kind == idl::NamedKind::Enum     ? aliasEntry_
                                                  : ref.named_kind == idl::NamedKind::Struct ? recordEntry_
                                                                                             : interfaceEntry_;
        auto known = entries.find(ref.named_index);
        if (ref.named_kind == idl::NamedKind::Unresolved || known == entries.end())
          throw idl::IdlError(ref.position, ref.name + ": not a type of the type library");
        t.target = {false, known->second};
        break;
      }
    }
    return t;
  }

  // Wraps the base type in one Ptr per level, innermost first: long** becomes Ptr(Ptr(I4)).
  // IDispatch* becomes plain Dispatch and IDispatch** becomes Ptr(Dispatch).
  Type MakeType(const idl::TypeRef& ref) const {
    Type t = MakeTypeConst(ref);
    int levels = ref.pointer_level;
    // IUnknown* and IDispatch* are the automation types themselves.
    if ((ref.base == idl::BaseType::Unknown || ref.base == idl::BaseType::Dispatch) && levels > 0) --levels;
    for (int i = 0; i < levels; ++i) {
      Type p;
      p.vt = Vt::Ptr;
      p.inner.push_back(std::move(t));
      t = std::move(p);
    }
    return t;
  }

  const idl::Module& module_;
  Library lib_;
  // Index of the library in lib_.imports. It is optional because 0 is a valid index and cannot
  // mean that there was no importlib.
  std::optional<size_t> stdole2_;
  // From the index in the module's own list to the index in lib_.entries.
  std::map<size_t, size_t> interfaceEntry_, aliasEntry_, recordEntry_;
  std::map<size_t, std::string> enumName_;
};

}  // namespace

// For "shapes.idl" and n = 1 the result is "__MIDL___MIDL_itf_shapes_0000_0000_0001". Four digits
// are a minimum width, so larger numbers simply get longer.
std::string UnnamedEnumName(const std::string& file, size_t n) {
  char number[16];
  std::snprintf(number, sizeof number, "%04zu", n);
  return "__MIDL___MIDL_itf_" + Stem(file) + "_0000_0000_" + number;
}

// The builder keeps only a reference to the module, which has to live until Run returns.
Library BuildTypeLibrary(const idl::Module& module) { return Builder(module).Run(); }

}  // namespace tlb
