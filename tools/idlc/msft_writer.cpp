/*
 * Turns a type library description into the bytes of an MSFT file. One object fills separate byte
 * tables for GUIDs, names, strings, types, constants and references, and what one table needs from
 * another it stores as a byte offset. Offsets inside a table are final once given out, but file
 * positions are known only when the tables have stopped growing. The work therefore runs in a
 * fixed order: help strings of the entries, library data and imports, names and GUIDs of the
 * entries, members, base references, and last the layout and output. A problem found on the way
 * throws, and no bytes are returned.
 */
#include "msft_writer.h"

#include <map>

#include "idl_error.h"
#include "msft_format.h"

namespace tlb {
namespace {

using namespace quenbrook::msft;

[[noreturn]] void Fail(const std::string& message) { throw idl::IdlError({}, "type library: " + message); }

// A byte buffer that stores numbers low byte first on every host, because values are split by
// shifts and not copied from memory.
class Bytes {
 public:
  uint32_t size() const { return uint32_t(data_.size()); }
  const std::vector<uint8_t>& data() const { return data_; }
  void U8(uint8_t v) { data_.push_back(v); }
  void U16(uint16_t v) {
    U8(uint8_t(v));
    U8(uint8_t(v >> 8));
  }
  void U32(uint32_t v) {
    U16(uint16_t(v));
    U16(uint16_t(v >> 16));
  }
  void I32(int32_t v) { U32(uint32_t(v)); }
  // Overwrites four bytes that must already be there; the buffer does not grow. TypeEntry writes
  // its zeros first for this reason.
  void Put32(uint32_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) data_[at + i] = uint8_t(v >> (8 * i));
  }
  void Guid(const idl::Guid& g) {
    U32(g.data1);
    U16(g.data2);
    U16(g.data3);
    for (uint8_t b : g.data4) U8(b);
  }
  void Text(const std::string& text) {
    for (char c : text) U8(uint8_t(c));
  }
  // Pads to a multiple of four counted from the start of this buffer. Each table's length ends up
  // a multiple of four, so tables placed one after another in the file keep that alignment.
  void Pad() {
    while (data_.size() % 4) U8(kPadding);
  }
  void Append(const Bytes& other) { data_.insert(data_.end(), other.data_.begin(), other.data_.end()); }

 private:
  std::vector<uint8_t> data_;
};

// Callers pass the longest text their length field can hold, so the later casts of the size lose
// nothing. An overlong text is quoted in the message by its first 40 characters only.
void CheckText(const std::string& text, size_t limit) {
  if (text.size() > limit) Fail("text too long: " + text.substr(0, 40) + "...");
  for (char c : text)
    if (uint8_t(c) >= 0x80) Fail("text is not 7-bit: " + text);
}

// The hash the name table keys its buckets with: case-insensitive, this writer's own.
uint32_t NameHash(const std::string& name) {
  uint32_t h = 0x811C9DC5;
  for (char c : name) {
    // Folding a to z is enough, since NameOffset has already refused bytes above 0x7F. "Value" and
    // "VALUE" get the same hash.
    char upper = (c >= 'a' && c <= 'z') ? char(c - 32) : c;
    h = (h ^ uint8_t(upper)) * 0x01000193;
  }
  // Mixes the upper half into the lower and keeps 16 bits, because NameOffset stores the hash
  // shifted left by 16 beside the name's length.
  return (h ^ (h >> 16)) & 0xFFFF;
}

// XORs the GUID as eight 16-bit words and keeps five bits, giving buckets 0 to 31. For
// 00020400-0000-0000-C000-000000000046 that is 0x0400 ^ 0x0002 ^ 0x00C0 ^ 0x4600 = 0x42C2, so
// bucket 2.
uint32_t GuidHash(const idl::Guid& g) {
  uint32_t h = (g.data1 & 0xFFFF) ^ (g.data1 >> 16) ^ g.data2 ^ g.data3;
  for (int i = 0; i < 8; i += 2) h ^= uint32_t(g.data4[i]) | uint32_t(g.data4[i + 1]) << 8;
  return h & 0x1F;
}

// Serves one library and one call of Write: the tables are not reset, so a second call would
// append the import records again. PrepareTypeStrings has to run before Write.
class Writer {
 public:
  explicit Writer(const Library& lib) : lib_(lib) {
    // All ones marks an empty bucket. It also ends a chain, because the first record in a bucket
    // copies this value as its link.
    for (uint32_t& b : guidHash_) b = 0xFFFFFFFF;
    for (uint32_t& b : nameHash_) b = 0xFFFFFFFF;
  }

  std::vector<uint8_t> Write() {
    uint32_t typeCount = uint32_t(lib_.entries.size());
    int32_t libid = GuidOffset(lib_.libid, -2);
    int32_t libName = NameOffset(lib_.name, -1);
    int32_t libHelp = StringOffset(lib_.help);
    int32_t libHelpFile = StringOffset(lib_.help_file);
    WriteImports();

    // Type entries first take their names and GUIDs, so each is keyed to its own entry.
    std::vector<int32_t> names(typeCount), guids(typeCount);
    for (uint32_t i = 0; i < typeCount; ++i) {
      const Entry& e = lib_.entries[i];
      names[i] = NameOffset(e.name, int32_t(i * kTypeEntrySize));
      guids[i] = e.guid ? GuidOffset(*e.guid, int32_t(i * kTypeEntrySize)) : -1;
    }
    // Members and Datatype1 can still add names, strings, types, constants and references, so both
    // must be done for every entry before the sizes are taken below.
    std::vector<Bytes> blocks(typeCount);
    for (uint32_t i = 0; i < typeCount; ++i) blocks[i] = Members(lib_.entries[i]);
    std::vector<int32_t> datatype1(typeCount);
    for (uint32_t i = 0; i < typeCount; ++i) datatype1[i] = Datatype1(lib_.entries[i]);

    // Layout: header, type offsets, segment directory, segments, member blocks.
    Bytes guidHash, nameHash;
    for (uint32_t b : guidHash_) guidHash.U32(b);
    for (uint32_t b : nameHash_) nameHash.U32(b);
    Bytes typeTable;  // filled below, size known
    // The order must match the segment numbers that index the lengths and the directory. A null
    // pointer stands for a segment that is left empty, with length 0 and offset 0xFFFFFFFF.
    const Bytes* segments[SegmentCount] = {&typeTable,   &importInfo_, &importFiles_, &refs_,    &guidHash,
                                           &guids_,      &nameHash,    &names_,       &strings_, &typedescs_,
                                           &arraydescs_, &custom_,     nullptr,       nullptr,   nullptr};
    uint32_t position = kHeaderSize + typeCount * 4 + SegmentCount * kSegmentEntrySize;
    uint32_t offsets[SegmentCount];
    uint32_t lengths[SegmentCount];
    for (uint32_t s = 0; s < SegmentCount; ++s) {
      // The type table is still empty here, so its length is calculated. It cannot be filled
      // sooner, because each type entry stores the file position of its member block, and those
      // blocks come after all segments.
      lengths[s] = s == TypeInfoTable ? typeCount * kTypeEntrySize : (segments[s] ? segments[s]->size() : 0);
      offsets[s] = lengths[s] ? position : 0xFFFFFFFF;
      position += lengths[s];
    }
    std::vector<int32_t> memberOffsets(typeCount, -1);
    for (uint32_t i = 0; i < typeCount; ++i) {
      // An entry without members has no block and keeps -1 as its member offset.
      if (blocks[i].size() == 0) continue;
      memberOffsets[i] = int32_t(position);
      position += blocks[i].size();
    }
    for (uint32_t i = 0; i < typeCount; ++i)
      TypeEntry(typeTable, lib_.entries[i], names[i], guids[i], memberOffsets[i], datatype1[i]);

    Bytes out;
    // The 21 words from here to the count of imported types, 84 bytes, must fill kHeaderSize
    // exactly. A word added or dropped would shift everything behind it away from the positions
    // calculated above.
    out.U32(kMagic);
    out.U32(kVersion);
    out.I32(libid);
    out.U32(lib_.lcid);
    out.U32(lib_.lcid);
    out.U32(lib_.syskind & kSysKindMask);
    out.U32(uint32_t(lib_.version_major) | uint32_t(lib_.version_minor) << 16);
    out.U32(lib_.flags);
    out.U32(typeCount);
    out.I32(libHelp);
    out.U32(0);  // help string context
    out.U32(0);  // help context
    out.U32(nameCount_);
    out.U32(nameChars_);
    out.I32(libName);
    out.I32(libHelpFile);
    out.I32(-1);  // custom data
    out.U32(0x20);
    out.U32(0x80);
    out.I32(dispatchRef_);
    out.U32(uint32_t(lib_.imported_types.size()));
    for (uint32_t i = 0; i < typeCount; ++i) out.U32(i * kTypeEntrySize);
    for (uint32_t s = 0; s < SegmentCount; ++s) {
      out.U32(offsets[s]);
      out.U32(lengths[s]);
      out.I32(-1);
      out.U32(0x0F);
    }
    // Appending has to follow the order in which positions were given out: segments by number,
    // then member blocks by entry.
    for (const Bytes* s : segments)
      if (s) out.Append(*s);
    for (const Bytes& b : blocks) out.Append(b);
    return out.data();
  }

 private:
  // Returns the offset of the GUID's record and adds the record on first sight. A repeated GUID
  // gets the existing record, which keeps the href of its first caller, so the order of calls
  // decides what a GUID is tied to.
  int32_t GuidOffset(const idl::Guid& g, int32_t href) {
    auto known = guidOffsets_.find(g.text());
    if (known != guidOffsets_.end()) return known->second;
    int32_t offset = int32_t(guids_.size());
    uint32_t bucket = GuidHash(g);
    guids_.Guid(g);
    guids_.I32(href);
    // The new record links to the bucket's former head, so this must be written before the bucket
    // is overwritten.
    guids_.U32(guidHash_[bucket]);
    guidHash_[bucket] = uint32_t(offset);
    guidOffsets_[g.text()] = offset;
    return offset;
  }

  // Works like GuidOffset, first caller's href included. Lookup is by exact spelling while the
  // hash ignores case, so "Value" and "value" are two records in one bucket. A three-letter name
  // takes 12 bytes of words, 3 of text and 1 of padding.
  int32_t NameOffset(const std::string& name, int32_t href) {
    CheckText(name, kNameLengthMask);
    if (name.empty()) Fail("empty name");
    auto known = nameOffsets_.find(name);
    if (known != nameOffsets_.end()) return known->second;
    int32_t offset = int32_t(names_.size());
    uint32_t hash = NameHash(name);
    uint32_t bucket = hash & 0x7F;
    names_.I32(href);
    names_.U32(nameHash_[bucket]);
    names_.U32(uint32_t(name.size()) | hash << 16);
    names_.Text(name);
    names_.Pad();
    nameHash_[bucket] = uint32_t(offset);
    nameOffsets_[name] = offset;
    ++nameCount_;
    nameChars_ += uint32_t(name.size());
    return offset;
  }

  // Missing text gives -1, while an empty text gets a record of its own. "abc" takes 2 bytes of
  // length, 3 of text and 3 of padding.
  int32_t StringOffset(const std::optional<std::string>& text) {
    if (!text) return -1;
    CheckText(*text, 0xFFFF);
    auto known = stringOffsets_.find(*text);
    if (known != stringOffsets_.end()) return known->second;
    int32_t offset = int32_t(strings_.size());
    strings_.U16(uint16_t(text->size()));
    strings_.Text(*text);
    strings_.Pad();
    stringOffsets_[*text] = offset;
    return offset;
  }

  // The low bit tells an imported type from a local entry. Import records are three words long, so
  // imported type 1 becomes 12 | 1 = 13; a local entry is its plain offset in the type table.
  int32_t Href(const Target& target) const {
    if (target.imported) {
      if (target.index >= lib_.imported_types.size()) Fail("reference to a missing imported type");
      return int32_t(target.index * kImportInfoSize) | 1;
    }
    if (target.index >= lib_.entries.size()) Fail("reference to a missing type entry");
    return int32_t(target.index * kTypeEntrySize);
  }

  // A simple type is packed into the result itself, marked by kBaseTypeFlag, and adds nothing to a
  // table. A composite type returns the offset of its two-word record in typedescs_. Inner types
  // are encoded first: with an empty table, long** puts the inner pointer at 0 and the outer one
  // at 8, with 0 as its second word.
  int32_t EncodeType(const Type& type) {
    bool composite =
        type.vt == Vt::Ptr || type.vt == Vt::SafeArray || type.vt == Vt::UserDefined || type.vt == Vt::CArray;
    if (!composite) return int32_t(kBaseTypeFlag | uint32_t(type.vt) << 16 | uint32_t(type.vt));
    int32_t second;
    if (type.vt == Vt::CArray) {
      // An array description: the element type, one dimension, then its element count and
      // lower bound. The second word's upper half carries the array's byte size for readers
      // that want it; this project's reader does not.
      if (type.inner.size() != 1 || type.elements == 0) Fail("array without an element type or size");
      second = int32_t(arraydescs_.size());
      arraydescs_.I32(EncodeType(type.inner.front()));
      arraydescs_.U16(1);
      arraydescs_.U16(0);
      arraydescs_.U32(type.elements);
      arraydescs_.I32(0);
    } else if (type.vt == Vt::UserDefined) {
      second = Href(type.target);
    } else {
      if (type.inner.size() != 1) Fail("pointer without a pointed-to type");
      second = EncodeType(type.inner.front());
    }
    uint32_t first = uint32_t(type.vt) | 0x7FFE0000;
    // Records are equal when both words are, so repeated uses of long* share one 8-byte record.
    uint64_t key = uint64_t(first) << 32 | uint32_t(second);
    auto known = typedescOffsets_.find(key);
    if (known != typedescOffsets_.end()) return known->second;
    int32_t offset = int32_t(typedescs_.size());
    typedescs_.U32(first);
    typedescs_.I32(second);
    typedescOffsets_[key] = offset;
    return offset;
  }

  // Returns the value itself, marked by kBaseTypeFlag, or an offset into custom_. The 8-bit and
  // 16-bit types are always kept in the result, cut to 16 bits, so -1 as I2 becomes 0xFFFF. The
  // 32-bit types are kept there only from 0 to kImmediateValueMask, so -1 as I4 goes to custom_.
  int32_t EncodeValue(const Value& value) {
    uint32_t vt = uint32_t(value.vt);
    bool small16 =
        value.vt == Vt::I2 || value.vt == Vt::Bool || value.vt == Vt::UI2 || value.vt == Vt::I1 || value.vt == Vt::UI1;
    bool small32 = (value.vt == Vt::I4 || value.vt == Vt::Int || value.vt == Vt::UI4 || value.vt == Vt::UInt ||
                    value.vt == Vt::Error) &&
                   value.integer >= 0 && value.integer <= int64_t(kImmediateValueMask);
    if (small16 || small32) {
      uint32_t bits = uint32_t(value.integer) & (small16 ? 0xFFFF : kImmediateValueMask);
      return int32_t(kBaseTypeFlag | vt << kImmediateTypeShift | bits);
    }
    // The stored form is two bytes of type, the value right behind them, then padding: an I4 takes
    // 2 + 4 + 2 = 8 bytes and the string "abc" 2 + 4 + 3 + 3 = 12.
    int32_t offset = int32_t(custom_.size());
    custom_.U16(uint16_t(vt));
    switch (value.vt) {
      case Vt::I4:
      case Vt::Int:
      case Vt::UI4:
      case Vt::UInt:
      case Vt::Error: custom_.U32(uint32_t(value.integer)); break;
      case Vt::I8:
      case Vt::UI8:
      case Vt::Cy:
        custom_.U32(uint32_t(uint64_t(value.integer)));
        custom_.U32(uint32_t(uint64_t(value.integer) >> 32));
        break;
      case Vt::Bstr:
        CheckText(value.text, 0x7FFFFFFF);
        custom_.U32(uint32_t(value.text.size()));
        custom_.Text(value.text);
        break;
      default: Fail("a constant of a type the writer does not store");
    }
    custom_.Pad();
    return offset;
  }

  void WriteImports() {
    // Maps a library's index to the offset of its file record. The records vary in length, so the
    // offset cannot be calculated from the index, and all files must be written before the types
    // that refer to them.
    std::vector<int32_t> files;
    for (const ImportedLibrary& imp : lib_.imports) {
      // The length is stored shifted left by two in 16 bits, and 0x3FFF << 2 = 0xFFFC is the most
      // that fits. For "stdole2.tlb" with 11 characters, 44 is stored.
      CheckText(imp.file, 0x3FFF);
      files.push_back(int32_t(importFiles_.size()));
      importFiles_.I32(GuidOffset(imp.libid, -1));
      importFiles_.U32(imp.lcid);
      importFiles_.U32(uint32_t(imp.version_major) | uint32_t(imp.version_minor) << 16);
      importFiles_.U16(uint16_t(imp.file.size() << 2));
      importFiles_.Text(imp.file);
      importFiles_.Pad();
    }
    for (size_t i = 0; i < lib_.imported_types.size(); ++i) {
      const ImportedType& type = lib_.imported_types[i];
      if (type.library >= files.size()) Fail("imported type of a missing library");
      importInfo_.U32(uint32_t(type.kind) << kImportKindShift | kImportOffsetIsGuid);
      importInfo_.I32(files[type.library]);
      importInfo_.I32(GuidOffset(type.guid, -1));
      // Uses the same form as Href for an import. The header gets -1 when no imported type has
      // this name.
      if (type.name == "IDispatch") dispatchRef_ = int32_t(i * kImportInfoSize) | 1;
    }
  }

  // Builds one entry's block: a size word, the records, then parallel arrays of ids, names and
  // record offsets. Variables follow the functions and continue their numbering, in the records
  // and in the arrays alike.
  Bytes Members(const Entry& e) {
    Bytes records;
    std::vector<int32_t> ids, names, offsets;
    for (size_t i = 0; i < e.funcs.size(); ++i) {
      const Func& f = e.funcs[i];
      bool defaults = false;
      uint16_t optionalCount = 0;
      for (const Param& p : f.params) {
        defaults = defaults || p.default_value.has_value();
        if (p.flags & 0x10) ++optionalCount;  // PARAMFLAG_FOPT
      }
      uint32_t n = uint32_t(f.params.size());
      // Must equal the bytes written below: 24 up to the parameter counts, 8 for the two help
      // words, 4 per parameter for defaults if there are any, and 12 per parameter. Two
      // parameters, one with a default, give 24 + 8 + 8 + 24 = 64.
      uint32_t size = kFuncFixedSize + 8 + (defaults ? 4 * n : 0) + kParamSize * n;
      offsets.push_back(int32_t(records.size()));
      ids.push_back(f.memid);
      names.push_back(NameOffset(f.name, -1));
      records.U32(size | uint32_t(i) << 16);
      records.I32(EncodeType(f.result));
      records.U32(f.flags);
      records.U32(uint16_t(f.vtable_slot * 4));
      records.U32(f.funckind | f.invkind << kInvokeKindShift | f.callconv << kCallConvShift |
                  (defaults ? kHasDefaultsFlag : 0));
      records.U16(uint16_t(n));
      records.U16(optionalCount);
      records.U32(0);  // help context
      records.I32(StringOffset(f.help));
      // One default is enough to give every parameter a word here, -1 for those without one. With
      // no defaults the words are left out, and kHasDefaultsFlag records which form was written.
      if (defaults)
        for (const Param& p : f.params) records.I32(p.default_value ? EncodeValue(*p.default_value) : -1);
      for (const Param& p : f.params) {
        records.I32(EncodeType(p.type));
        records.I32(p.name ? NameOffset(*p.name, -1) : -1);
        records.U32(p.flags);
      }
    }
    for (size_t i = 0; i < e.vars.size(); ++i) {
      const Var& v = e.vars[i];
      offsets.push_back(int32_t(records.size()));
      ids.push_back(v.memid);
      names.push_back(NameOffset(v.name, -1));
      records.U32((kVarFixedSize + 8) | uint32_t(e.funcs.size() + i) << 16);
      records.I32(EncodeType(v.type));
      records.U32(v.flags);
      records.U32(v.varkind);
      // A constant's value, or a record field's offset.
      records.I32(v.varkind == 2 ? EncodeValue(v.value) : int32_t(v.offset));
      records.U32(0);  // help context
      records.I32(StringOffset(v.help));
    }
    Bytes block;
    if (offsets.empty()) return block;
    // Counts the records only, not this word or the arrays. The offsets in the last array are
    // likewise measured from the first record, just behind this word.
    block.U32(records.size());
    block.Append(records);
    for (int32_t id : ids) block.I32(id);
    for (int32_t name : names) block.I32(name);
    for (int32_t offset : offsets) block.I32(offset);
    return block;
  }

  // What the result means depends on the kind: an encoded type for an alias, the offset of the
  // first reference record for a coclass, the base's href for an interface, and -1 where there is
  // nothing to refer to.
  int32_t Datatype1(const Entry& e) {
    switch (e.kind) {
      case TypeKind::Alias: return EncodeType(e.alias);
      case TypeKind::Coclass: {
        if (e.impls.empty()) return -1;
        int32_t first = int32_t(refs_.size());
        for (size_t i = 0; i < e.impls.size(); ++i) {
          int32_t at = int32_t(refs_.size());
          refs_.I32(Href(e.impls[i].target));
          refs_.I32(e.impls[i].flags);
          refs_.I32(-1);
          // Links the records of one coclass into a list. Three interfaces starting at offset 0
          // get 16, 32 and -1, each record being four words long.
          refs_.I32(i + 1 < e.impls.size() ? at + int32_t(kRefRecordSize) : -1);
        }
        return first;
      }
      case TypeKind::Interface:
      case TypeKind::Dispatch: return e.impls.empty() ? -1 : Href(e.impls.front().target);
      default: return -1;
    }
  }

  // Appends exactly one entry, so entry i starts at i * kTypeEntrySize, as the hrefs assume. Words
  // not set below stay zero. The layout is already fixed at this point, so nothing here may add to
  // another table.
  void TypeEntry(Bytes& out, const Entry& e, int32_t name, int32_t guid, int32_t members, int32_t datatype1) {
    uint32_t start = out.size();
    for (uint32_t i = 0; i < kTypeEntrySize / 4; ++i) out.U32(0);
    out.Put32(start + entry::typekind, uint32_t(e.kind) | uint32_t(e.alignment & kAlignmentMask) << kAlignmentShift);
    out.Put32(start + entry::memberOffset, uint32_t(members));
    out.Put32(start + entry::elementCounts, uint32_t(e.funcs.size()) | uint32_t(e.vars.size()) << 16);
    out.Put32(start + entry::guid, uint32_t(guid));
    out.Put32(start + entry::flags, e.flags);
    out.Put32(start + entry::name, uint32_t(name));
    out.Put32(start + entry::version, uint32_t(e.version_major) | uint32_t(e.version_minor) << 16);
    out.Put32(start + entry::helpString, uint32_t(StringOffsetKnown(e.help)));
    out.Put32(start + entry::customData, 0xFFFFFFFF);
    // The upper half is the v-table size in bytes at 4 per slot: 7 slots give 28.
    out.Put32(start + entry::implTypeCount, uint32_t(e.impls.size()) | uint32_t(e.vtable_slots * 4) << 16);
    out.Put32(start + entry::sizeInstance, e.size_instance);
    out.Put32(start + entry::datatype1, uint32_t(datatype1));
  }

  // Help strings of type entries are added while the members are written.
  int32_t StringOffsetKnown(const std::optional<std::string>& text) {
    // Only looks up. Adding a string now would lengthen a segment whose size has already been used
    // to place everything after it.
    if (!text) return -1;
    auto known = stringOffsets_.find(*text);
    if (known == stringOffsets_.end()) Fail("help string missing from the string table");
    return known->second;
  }

 public:
  // Stores the entries' help strings ahead of Write, so that TypeEntry finds them.
  void PrepareTypeStrings() {
    for (const Entry& e : lib_.entries) StringOffset(e.help);
  }

 private:
  // Held by reference, so the library must outlive the writer.
  const Library& lib_;
  Bytes guids_, names_, strings_, typedescs_, arraydescs_, custom_, refs_, importInfo_, importFiles_;
  uint32_t guidHash_[kGuidHashSize / 4];
  uint32_t nameHash_[kNameHashSize / 4];
  std::map<std::string, int32_t> guidOffsets_, nameOffsets_, stringOffsets_;
  // Keyed by a record's first word in the upper 32 bits and its second word in the lower.
  std::map<uint64_t, int32_t> typedescOffsets_;
  uint32_t nameCount_ = 0;
  uint32_t nameChars_ = 0;
  int32_t dispatchRef_ = -1;
};

}  // namespace

std::vector<uint8_t> WriteMsft(const Library& library) {
  Writer writer(library);
  writer.PrepareTypeStrings();
  return writer.Write();
}

}  // namespace tlb
