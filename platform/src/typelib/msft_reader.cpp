/*
 * Decodes an MSFT type library image into a TypeLibData, checking offsets against the image before
 * bytes are read. ReadMsftImage runs a Reader, which first takes the counts and offsets from the
 * header, then the segment directory, and only then the imports, texts and types that are found
 * through those segments. Offsets within a segment go through Reader::At, and raw file offsets
 * through Image::Need. References to types are collected along the way and checked last, once the
 * imports and the type count are known. A fault in the data is thrown as Failure and becomes the
 * returned HRESULT.
 */
#include "msft_reader.h"

#include "../guarded_call.h"
#include "msft_format.h"

#include <cstring>

namespace quenbrook::typelib {
namespace {

using namespace quenbrook::msft;

// Raised inside the reader only; ReadMsftImage turns it into its status.
struct Failure {
  HRESULT status;
};
[[noreturn]] void Damaged() { throw Failure{TYPE_E_INVDATAREAD}; }
[[noreturn]] void Unsupported() { throw Failure{TYPE_E_UNSUPFORMAT}; }

// Bounds the recursion of Reader::Type. Without it, a VT_PTR description at offset 8 whose second
// word is again 8 would recurse until the stack ran out.
constexpr int kMaxTypeDepth = 16;

// Where a segment lies in the file, in bytes. An absent one keeps `present` false, and Reader::At
// then rejects every offset into it.
struct SegmentRange {
  bool present = false;
  uint32_t offset = 0;
  uint32_t length = 0;
};

// Bounds-checked little-endian access to the bytes. It does not own them, so they must outlive it.
class Image {
 public:
  Image(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  size_t size() const { return size_; }

  // Puts the word together byte by byte, so neither the alignment of `offset` nor the host's byte
  // order matters.
  uint32_t U32(uint64_t offset) const {
    Need(offset, 4);
    const uint8_t* p = data_ + offset;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  }
  int32_t I32(uint64_t offset) const { return int32_t(U32(offset)); }
  uint16_t U16(uint64_t offset) const {
    Need(offset, 2);
    return uint16_t(data_[offset] | data_[offset + 1] << 8);
  }
  uint8_t U8(uint64_t offset) const {
    Need(offset, 1);
    return data_[offset];
  }
  void Need(uint64_t offset, uint64_t length) const {
    // Compares with the space left instead of adding, since offset + length could wrap. With 100
    // bytes, offset 98 and length 4, 4 exceeds the 2 left and the read is refused.
    if (offset > size_ || length > size_ - offset) Damaged();
  }
  // Text of the file: 8-bit characters, read as Latin-1.
  std::u16string Text(uint64_t offset, uint32_t length) const {
    Need(offset, length);
    std::u16string text(length, u'\0');
    for (uint32_t i = 0; i < length; ++i) text[i] = char16_t(data_[offset + i]);
    return text;
  }
  GUID Guid(uint64_t offset) const {
    GUID g;
    // The first three fields are little-endian numbers, while Data4 is plain bytes in file order.
    g.Data1 = U32(offset);
    g.Data2 = U16(offset + 4);
    g.Data3 = U16(offset + 6);
    for (int i = 0; i < 8; ++i) g.Data4[i] = U8(offset + 8 + i);
    return g;
  }

 private:
  const uint8_t* data_;
  size_t size_;
};

class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : image_(data, size) {}

  // The order matters: ReadSegments needs the directory position from the header, the later steps
  // need the segments, and CheckReferences needs the complete list of references.
  void Read(TypeLibData& lib) {
    ReadHeader(lib);
    ReadSegments();
    ReadImports(lib);
    ReadLibraryText(lib);
    lib.types.resize(typeCount_);
    for (uint32_t i = 0; i < typeCount_; ++i) ReadType(i, lib.types[i]);
    CheckReferences(lib);
  }

 private:
  void ReadHeader(TypeLibData& lib) {
    // An image too short for the magic, or with an unknown one, is reported as no type library at
    // all; once the magic matches, a short image counts as damaged.
    if (image_.size() < 4) throw Failure{TYPE_E_CANTLOADLIBRARY};
    uint32_t magic = image_.U32(header::magic);
    if (magic == 0x47544C53 /* "SLTG" */) Unsupported();
    if (magic != kMagic) throw Failure{TYPE_E_CANTLOADLIBRARY};
    if (image_.size() < kHeaderSize) Damaged();
    if (image_.U32(header::version) != kVersion) Unsupported();
    libidOffset_ = image_.I32(header::libidOffset);
    // The library's own locale; the first word is the locale the file was written in.
    lib.lcid = image_.U32(header::lcid2);
    uint32_t varflags = image_.U32(header::varflags);
    uint32_t syskind = varflags & kSysKindMask;
    if (syskind > SYS_WIN64) Unsupported();
    lib.syskind = SYSKIND(syskind);
    // V-table offsets and sizes count entries of the file's pointer size.
    slotSize_ = syskind == SYS_WIN64 ? 8 : 4;
    uint32_t version = image_.U32(header::libVersion);
    // The major version is in the low word: 0x00010002 is version 2.1.
    lib.majorVersion = WORD(version & 0xFFFF);
    lib.minorVersion = WORD(version >> 16);
    lib.flags = WORD(image_.U32(header::libFlags));
    typeCount_ = image_.U32(header::typeCount);
    helpString_ = image_.I32(header::helpString);
    lib.helpContext = image_.U32(header::helpContext);
    name_ = image_.I32(header::name);
    helpFile_ = image_.I32(header::helpFile);
    importCount_ = image_.U32(header::importCount);
    dispatchRef_ = image_.I32(header::dispatchRef);
    uint64_t position = kHeaderSize + ((varflags & kHelpDllFlag) ? 4 : 0);
    // Checked before the count is used: each entry takes 100 bytes, so a 1000-byte image can have
    // at most 10 types. This also bounds the later resize of `lib.types`.
    if (typeCount_ > image_.size() / kTypeEntrySize) Damaged();
    position += uint64_t(typeCount_) * 4;
    image_.Need(position, uint64_t(SegmentCount) * kSegmentEntrySize);
    segmentDirectory_ = position;
  }

  void ReadSegments() {
    for (uint32_t s = 0; s < SegmentCount; ++s) {
      uint64_t at = segmentDirectory_ + uint64_t(s) * kSegmentEntrySize;
      int32_t offset = image_.I32(at);
      int32_t length = image_.I32(at + 4);
      SegmentRange& range = segments_[s];
      // An offset of -1 or an empty length leaves the segment absent, which is an error only if
      // something later points into it.
      if (offset == -1 || length <= 0) continue;
      if (offset < 0) Damaged();
      image_.Need(uint32_t(offset), uint32_t(length));
      range = {true, uint32_t(offset), uint32_t(length)};
    }
    // The type table must hold every entry the header counts; CheckReferences relies on the same
    // count.
    if (uint64_t(typeCount_) * kTypeEntrySize > Length(TypeInfoTable)) Damaged();
  }

  // An absent segment has length 0, so a nonzero type or import count then fails its check.
  uint32_t Length(Segment s) const { return segments_[s].present ? segments_[s].length : 0; }

  // The file offset of `length` bytes at `offset` in segment `s`.
  uint64_t At(Segment s, int64_t offset, uint64_t length) const {
    const SegmentRange& range = segments_[s];
    // `offset` is signed and 64 bits wide, so -1 ("none") is caught here, and so are sums such as
    // offset + 12 that would not fit in 32 bits.
    if (!range.present || offset < 0 || uint64_t(offset) > range.length || length > range.length - uint64_t(offset))
      Damaged();
    return range.offset + uint64_t(offset);
  }

  // The intro is checked first because it holds the text's length, in the low byte of its third
  // word. The second At call is made only for its check of the characters.
  std::u16string Name(int32_t offset) const {
    uint64_t at = At(NameTable, offset, kNameIntroSize);
    uint32_t length = image_.U32(at + 8) & kNameLengthMask;
    At(NameTable, int64_t(offset) + kNameIntroSize, length);
    return image_.Text(at + kNameIntroSize, length);
  }
  std::optional<std::u16string> OptionalName(int32_t offset) const {
    if (offset == -1) return std::nullopt;
    return Name(offset);
  }
  // The text has a 16-bit length in front. An offset of -1 gives nullopt, so an absent text stays
  // distinct from one of length 0.
  std::optional<std::u16string> String(int32_t offset) const {
    if (offset == -1) return std::nullopt;
    uint64_t at = At(StringTable, offset, 2);
    uint16_t length = image_.U16(at);
    At(StringTable, int64_t(offset) + 2, length);
    return image_.Text(at + 2, length);
  }
  GUID GuidAt(int32_t offset) const {
    if (offset == -1) return GUID{};
    return image_.Guid(At(GuidTable, offset, kGuidEntrySize));
  }

  // Turns an encoded type into a tree: pointers, SAFEARRAYs and arrays have their target in
  // `inner`, and user-defined types carry an href. Each href met is noted in `references_` for
  // CheckReferences.
  TypeDescData Type(int32_t encoded, int depth = 0) const {
    if (depth > kMaxTypeDepth) Damaged();
    TypeDescData type;
    if (encoded < 0) {
      // 0x80000003 gives VT 3, VT_I4. The composite types are refused in this form because they
      // need a description; -1 gives 0xFFF, which is above VT_UINT_PTR and so refused too.
      type.vt = VARTYPE(uint32_t(encoded) & VT_TYPEMASK);
      if (type.vt == VT_PTR || type.vt == VT_SAFEARRAY || type.vt == VT_CARRAY || type.vt == VT_USERDEFINED ||
          type.vt > VT_UINT_PTR)
        Damaged();
      return type;
    }
    if (encoded % kTypeDescSize) Damaged();
    uint64_t at = At(TypeDescTable, encoded, kTypeDescSize);
    type.vt = VARTYPE(image_.U32(at) & VT_TYPEMASK);
    // Its meaning depends on the VT: another encoded type, an href, or an offset into the array
    // descriptions. For VT_PTR, 0x80000003 means a pointer to VT_I4 with no further description.
    int32_t second = image_.I32(at + 4);
    switch (type.vt) {
      case VT_PTR:
      case VT_SAFEARRAY: type.inner.push_back(Type(second, depth + 1)); break;
      case VT_USERDEFINED:
        type.href = HREFTYPE(second);
        references_.push_back(type.href);
        break;
      case VT_CARRAY: {
        // An array description: the element type, the number of dimensions, then per
        // dimension its element count and lower bound.
        uint64_t array = At(ArrayDescTable, second, 8);
        type.inner.push_back(Type(image_.I32(array), depth + 1));
        uint16_t dims = image_.U16(array + 4);
        if (dims == 0) Damaged();
        // The bounds follow the 8-byte array header, 8 bytes per dimension, so two dimensions need
        // 16 more bytes within the segment.
        uint64_t bounds = At(ArrayDescTable, int64_t(second) + 8, uint64_t(dims) * 8);
        for (uint16_t d = 0; d < dims; ++d)
          type.bounds.push_back({image_.U32(bounds + d * 8u), image_.I32(bounds + d * 8u + 4)});
        break;
      }
      default: Damaged();
    }
    return type;
  }

  // Decodes constants and parameter defaults. Whole numbers, booleans and currency go to
  // `integer`, floating point and dates to `real`, strings to `text`.
  ValueData Value(int32_t encoded) const {
    ValueData value;
    if (encoded < 0) {
      uint32_t bits = uint32_t(encoded);
      // 0x8C000005 has 3 in bits 26-30 and 5 below, so it is the VT_I4 value 5.
      value.vt = VARTYPE((bits >> kImmediateTypeShift) & kImmediateTypeMask);
      uint32_t raw = bits & kImmediateValueMask;
      switch (value.vt) {
        case VT_I1: value.integer = int8_t(raw & 0xFF); break;
        case VT_UI1: value.integer = raw & 0xFF; break;
        case VT_I2:
        // The cast restores the sign: a VT_BOOL with 0xFFFF in its low bits becomes -1.
        case VT_BOOL: value.integer = int16_t(raw & 0xFFFF); break;
        case VT_UI2: value.integer = raw & 0xFFFF; break;
        case VT_I4:
        case VT_INT:
        case VT_UI4:
        case VT_UINT:
        // The 26 bits are taken without a sign, so an immediate of these types lies between 0 and
        // 67108863.
        case VT_ERROR: value.integer = raw; break;
        case VT_EMPTY:
        case VT_NULL: break;
        default: Unsupported();
      }
      return value;
    }
    uint64_t at = At(CustomData, encoded, 2);
    value.vt = image_.U16(at);
    // Checks and locates the value's bytes, which start right after the 16-bit VT.
    auto data = [&](uint32_t length) { return At(CustomData, int64_t(encoded) + 2, length); };
    switch (value.vt) {
      case VT_EMPTY:
      case VT_NULL: break;
      case VT_I1: value.integer = int8_t(image_.U8(data(1))); break;
      case VT_UI1: value.integer = image_.U8(data(1)); break;
      case VT_I2:
      case VT_BOOL: value.integer = int16_t(image_.U16(data(2))); break;
      case VT_UI2: value.integer = image_.U16(data(2)); break;
      case VT_I4:
      case VT_INT:
      case VT_ERROR: value.integer = image_.I32(data(4)); break;
      case VT_UI4:
      case VT_UINT: value.integer = image_.U32(data(4)); break;
      case VT_R4: {
        uint32_t bits = image_.U32(data(4));
        float f;
        std::memcpy(&f, &bits, 4);
        value.real = f;
        break;
      }
      case VT_R8:
      case VT_DATE: {
        uint64_t at8 = data(8);
        uint64_t bits = uint64_t(image_.U32(at8)) | uint64_t(image_.U32(at8 + 4)) << 32;
        std::memcpy(&value.real, &bits, 8);
        break;
      }
      case VT_I8:
      case VT_UI8:
      // VT_CY stays in its scaled form, in ten-thousandths: 1.5 is held as 15000.
      case VT_CY: {
        uint64_t at8 = data(8);
        value.integer = int64_t(uint64_t(image_.U32(at8)) | uint64_t(image_.U32(at8 + 4)) << 32);
        break;
      }
      case VT_BSTR: {
        int32_t length = image_.I32(data(4));
        if (length < 0) Damaged();
        // The characters start 6 bytes in: 2 for the VT, then 4 for the length.
        uint64_t chars = At(CustomData, int64_t(encoded) + 6, uint32_t(length));
        value.text = image_.Text(chars, uint32_t(length));
        break;
      }
      default: Unsupported();
    }
    return value;
  }

  void ReadImports(TypeLibData& lib) {
    // Import files are read where the import records point to them.
    std::map<int32_t, size_t> files;
    uint32_t records = Length(ImportInfo) / kImportInfoSize;
    // The header's import count may not exceed the whole records that fit in the segment.
    if (importCount_ > records) Damaged();
    for (uint32_t i = 0; i < importCount_; ++i) {
      int32_t offset = int32_t(i * kImportInfoSize);
      uint64_t at = At(ImportInfo, offset, kImportInfoSize);
      uint32_t flags = image_.U32(at);
      int32_t fileOffset = image_.I32(at + 4);
      int32_t target = image_.I32(at + 8);
      auto known = files.find(fileOffset);
      // Several records may point to one import file. It is read at its first use, and later
      // records share its index in `lib.importFiles`.
      if (known == files.end()) {
        known = files.emplace(fileOffset, lib.importFiles.size()).first;
        lib.importFiles.push_back(ImportFile(fileOffset));
      }
      ImportRefData ref;
      ref.file = known->second;
      // The flag decides how `target` is read: as an offset into the GUID table, or as a plain
      // index, which may not be negative.
      ref.byGuid = (flags & kImportOffsetIsGuid) != 0;
      if (ref.byGuid)
        ref.guid = image_.Guid(At(GuidTable, target, kGuidEntrySize));
      else if (target < 0)
        Damaged();
      else
        ref.index = UINT(target);
      // The key is the record's byte offset with the imported bit set, the form in which
      // CheckReferences looks an href up. The third record, for instance, has offset 24.
      lib.imports[HREFTYPE(offset) | kImportedBit] = ref;
    }
  }

  ImportFileData ImportFile(int32_t offset) const {
    uint64_t at = At(ImportFiles, offset, kImportFileFixedSize);
    ImportFileData file;
    file.libid = image_.Guid(At(GuidTable, image_.I32(at), kGuidEntrySize));
    file.lcid = image_.U32(at + 4);
    uint32_t version = image_.U32(at + 8);
    file.majorVersion = WORD(version & 0xFFFF);
    file.minorVersion = WORD(version >> 16);
    // The two low bits are not part of the length: 0x2C means 11 characters.
    uint32_t length = image_.U16(at + 12) >> 2;
    At(ImportFiles, int64_t(offset) + kImportFileFixedSize, length);
    file.fileName = image_.Text(at + kImportFileFixedSize, length);
    return file;
  }

  void ReadLibraryText(TypeLibData& lib) {
    lib.libid = GuidAt(libidOffset_);
    lib.name = Name(name_);
    lib.help = String(helpString_);
    lib.helpFile = String(helpFile_);
  }

  void ReadType(uint32_t index, TypeInfoData& type) {
    uint64_t at = At(TypeInfoTable, int64_t(index) * kTypeEntrySize, kTypeEntrySize);
    uint32_t typekind = image_.U32(at + entry::typekind);
    // The word holds the kind in bits 0-3 and the alignment in bits 11-15: 0x2003 is kind 3, an
    // interface, with alignment 4.
    type.kind = TYPEKIND(typekind & kTypeKindMask);
    if (type.kind >= TKIND_MAX) Damaged();
    type.alignment = WORD((typekind >> kAlignmentShift) & kAlignmentMask);
    type.guid = GuidAt(image_.I32(at + entry::guid));
    type.flags = WORD(image_.U32(at + entry::flags));
    type.name = Name(image_.I32(at + entry::name));
    uint32_t version = image_.U32(at + entry::version);
    type.majorVersion = WORD(version & 0xFFFF);
    type.minorVersion = WORD(version >> 16);
    type.help = String(image_.I32(at + entry::helpString));
    type.helpContext = image_.U32(at + entry::helpContext);
    uint16_t implCount = image_.U16(at + entry::implTypeCount);
    // The file gives the size in bytes: 28 bytes with 4-byte pointers are 7 slots.
    type.vtableSlots = image_.U16(at + entry::vtableSize) / slotSize_;
    type.sizeInstance = image_.U32(at + entry::sizeInstance);
    int32_t datatype1 = image_.I32(at + entry::datatype1);
    uint32_t counts = image_.U32(at + entry::elementCounts);
    // The low half of `counts` is the number of functions, the high half that of variables:
    // 0x00020005 means 5 functions and 2 variables.
    ReadMembers(image_.I32(at + entry::memberOffset), counts & 0xFFFF, counts >> 16, type);

    // `datatype1` depends on the kind: an alias's encoded type, a coclass's first reference
    // record, or an interface's base.
    switch (type.kind) {
      case TKIND_ALIAS: type.alias = Type(datatype1); break;
      case TKIND_COCLASS: {
        int32_t offset = datatype1;
        // The records form a chain through their last word. The count ends the walk, so a chain
        // that loops back cannot run forever, and one that stops early is damaged.
        for (uint16_t i = 0; i < implCount; ++i) {
          uint64_t ref = At(ReferenceTable, offset, kRefRecordSize);
          ImplData impl{HREFTYPE(image_.I32(ref)), image_.I32(ref + 4)};
          references_.push_back(impl.href);
          type.impls.push_back(impl);
          offset = image_.I32(ref + 12);
          if (i + 1 < implCount && offset == -1) Damaged();
        }
        break;
      }
      case TKIND_INTERFACE:
      case TKIND_DISPATCH:
        // An interface has at most one direct base.
        if (implCount > 1) Damaged();
        if (implCount == 1 && datatype1 != -1) {
          type.impls.push_back({HREFTYPE(datatype1), 0});
          references_.push_back(HREFTYPE(datatype1));
        } else if (type.kind == TKIND_DISPATCH && dispatchRef_ != -1) {
          // A dispinterface derives from IDispatch, which the header names.
          type.impls.push_back({HREFTYPE(dispatchRef_), 0});
          references_.push_back(HREFTYPE(dispatchRef_));
        }
        break;
      default: break;
    }
  }

  // `blockOffset` counts from the start of the file, not of a segment. Functions come first in
  // every array of the block, so variable i is member funcCount + i.
  void ReadMembers(int32_t blockOffset, uint32_t funcCount, uint32_t varCount, TypeInfoData& type) {
    uint32_t members = funcCount + varCount;
    // A type without members needs no block, so its offset is not looked at.
    if (members == 0) return;
    if (blockOffset < 0) Damaged();
    uint32_t recordsLength = image_.U32(uint32_t(blockOffset));
    uint64_t records = uint64_t(blockOffset) + 4;
    image_.Need(records, recordsLength);
    uint64_t ids = records + recordsLength;
    uint64_t names = ids + uint64_t(members) * 4;
    uint64_t offsets = names + uint64_t(members) * 4;
    // Covers the three arrays of 4-byte words at once. With the block at 1000, 80 bytes of records
    // and 3 members, records start at 1004, ids at 1084, names at 1096 and offsets at 1108, ending
    // at 1120.
    image_.Need(ids, uint64_t(members) * 12);

    // The record of member i: its file offset and length, within the records.
    auto record = [&](uint32_t i, uint32_t minimum, uint64_t& at) {
      int32_t offset = image_.I32(offsets + uint64_t(i) * 4);
      // The fixed part must fit before the record's own length can be read; that length is then
      // checked against the same block.
      if (offset < 0 || uint64_t(offset) + minimum > recordsLength) Damaged();
      at = records + uint32_t(offset);
      uint32_t length = image_.U32(at) & kRecordSizeMask;
      if (length < minimum || uint64_t(offset) + length > recordsLength) Damaged();
      return length;
    };

    type.funcs.resize(funcCount);
    for (uint32_t i = 0; i < funcCount; ++i) {
      FuncData& f = type.funcs[i];
      uint64_t at = 0;
      uint32_t length = record(i, kFuncFixedSize, at);
      f.memid = image_.I32(ids + uint64_t(i) * 4);
      f.name = Name(image_.I32(names + uint64_t(i) * 4));
      f.result = Type(image_.I32(at + func::datatype));
      f.flags = WORD(image_.U32(at + func::flags));
      // The offset is signed and in bytes; with 8-byte pointers, 24 is slot 3.
      f.vtableSlot = int16_t(image_.U16(at + func::vtableOffset)) / slotSize_;
      // 0x409, for example, is function kind 1 (pure virtual), invoke kind 1 (a method) and
      // calling convention 4 (stdcall).
      uint32_t kinds = image_.U32(at + func::kinds);
      f.funckind = FUNCKIND(kinds & kFuncKindMask);
      if (f.funckind > FUNC_DISPATCH) Damaged();
      uint32_t invkind = (kinds >> kInvokeKindShift) & kInvokeKindMask;
      // The four bits could be combined, but a function record must have exactly one invoke kind.
      if (invkind != INVOKE_FUNC && invkind != INVOKE_PROPERTYGET && invkind != INVOKE_PROPERTYPUT &&
          invkind != INVOKE_PROPERTYPUTREF)
        Damaged();
      f.invkind = INVOKEKIND(invkind);
      f.callconv = CALLCONV((kinds >> kCallConvShift) & kCallConvMask);
      if (f.callconv >= CC_MAX) Damaged();
      int16_t argCount = int16_t(image_.U16(at + func::argCount));
      int16_t optionalCount = int16_t(image_.U16(at + func::optionalArgCount));
      if (argCount < 0 || optionalCount < 0 || optionalCount > argCount) Damaged();
      f.paramsOptional = optionalCount;
      bool hasDefaults = (kinds & kHasDefaultsFlag) != 0;
      uint64_t paramBytes = uint64_t(argCount) * kParamSize;
      uint64_t defaultBytes = hasDefaults ? uint64_t(argCount) * 4 : 0;
      // Must come before the subtraction below, which is unsigned and would wrap for a record too
      // short for its parameters.
      if (kFuncFixedSize + paramBytes + defaultBytes > length) Damaged();
      // What is left after the other parts is optional words. A 64-byte record with two parameters
      // and defaults leaves 64 - 24 - 24 - 8 = 8 bytes: the help context and the help string, with
      // the later ones absent.
      uint64_t optionalWords = (length - kFuncFixedSize - paramBytes - defaultBytes) / 4;
      auto optional = [&](uint32_t which, int32_t absent) {
        return which < optionalWords ? image_.I32(at + kFuncFixedSize + which * 4) : absent;
      };
      f.helpContext = DWORD(optional(FuncHelpContext, 0));
      f.help = String(optional(FuncHelpString, -1));
      // Parameters are found from the record's end, with the defaults just before them, because
      // the number of optional words varies. In that 64-byte record they start at 40 and 32.
      uint64_t params = at + length - paramBytes;
      uint64_t defaults = params - defaultBytes;
      f.params.resize(size_t(argCount));
      for (int16_t p = 0; p < argCount; ++p) {
        ParamData& param = f.params[size_t(p)];
        uint64_t info = params + uint64_t(p) * kParamSize;
        param.type = Type(image_.I32(info));
        param.name = OptionalName(image_.I32(info + 4));
        param.flags = USHORT(image_.U32(info + 8));
        // The defaults array has a word for every parameter, but only those flagged as having a
        // default are decoded.
        if (hasDefaults && (param.flags & PARAMFLAG_FHASDEFAULT)) {
          int32_t value = image_.I32(defaults + uint64_t(p) * 4);
          // -1 means no value, which contradicts the flag. It is caught here because Value would
          // take any negative word for an immediate.
          if (value == -1) Damaged();
          param.defaultValue = Value(value);
        }
      }
    }

    type.vars.resize(varCount);
    for (uint32_t i = 0; i < varCount; ++i) {
      VarData& v = type.vars[i];
      uint64_t at = 0;
      uint32_t length = record(funcCount + i, kVarFixedSize, at);
      v.memid = image_.I32(ids + uint64_t(funcCount + i) * 4);
      v.name = Name(image_.I32(names + uint64_t(funcCount + i) * 4));
      v.type = Type(image_.I32(at + var::datatype));
      v.flags = WORD(image_.U32(at + var::flags));
      uint32_t varkind = image_.U32(at + var::varkind) & 0xFFFF;
      if (varkind > VAR_DISPATCH) Damaged();
      v.varkind = VARKIND(varkind);
      int32_t value = image_.I32(at + var::value);
      // One word serves two purposes: a constant's encoded value, or for other kinds the
      // variable's offset.
      if (v.varkind == VAR_CONST)
        v.value = Value(value);
      else
        v.offset = ULONG(value);
      // Variable records have no parameters, so everything after the fixed 20 bytes is optional
      // words.
      uint64_t optionalWords = (length - kVarFixedSize) / 4;
      auto optional = [&](uint32_t which, int32_t absent) {
        return which < optionalWords ? image_.I32(at + kVarFixedSize + which * 4) : absent;
      };
      v.helpContext = DWORD(optional(VarHelpContext, 0));
      v.help = String(optional(VarHelpString, -1));
    }
  }

  // Every reference a type makes names a type entry of this library or an import record.
  void CheckReferences(const TypeLibData& lib) const {
    for (HREFTYPE href : references_) {
      if (href & kImportedBit) {
        if (!lib.imports.count(href)) Damaged();
      } else if (href % kTypeEntrySize || href / kTypeEntrySize >= typeCount_) {
        Damaged();
      }
    }
  }

  Image image_;
  SegmentRange segments_[SegmentCount];
  uint64_t segmentDirectory_ = 0;
  uint32_t typeCount_ = 0;
  // Bytes per v-table slot, set from the header's system kind before any type is read.
  int slotSize_ = 4;
  uint32_t importCount_ = 0;
  int32_t libidOffset_ = -1;
  int32_t dispatchRef_ = -1;
  int32_t helpString_ = -1;
  int32_t name_ = -1;
  int32_t helpFile_ = -1;
  // Mutable because Type, which is const, adds to it.
  mutable std::vector<HREFTYPE> references_;
};

}  // namespace

HRESULT ReadMsftImage(const uint8_t* data, size_t size, TypeLibData& out) {
  return platform::GuardedCall(
      [&] {
        try {
          TypeLibData lib;
          Reader(data, size).Read(lib);
          // Reached only when the whole image was read, so after a failure `out` still holds what
          // it had before.
          out = std::move(lib);
          return S_OK;
        } catch (const Failure& failure) {
          return failure.status;  // what the image lacks, said by the reader
        }
      },
      E_OUTOFMEMORY);
}

}  // namespace quenbrook::typelib
