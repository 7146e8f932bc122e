// The MSFT type library file format: the fixed layout shared by the platform's reader and the
// interface compiler's writer. Little-endian throughout; offsets are 32-bit, -1 means none.
#pragma once
#include <cstdint>

namespace quenbrook::msft {

constexpr uint32_t kMagic = 0x5446534D;  // "MSFT"
constexpr uint32_t kVersion = 0x00010002;

// The header, then (with kHelpDllFlag) one more word, then one word per type entry, then the
// segment directory.
constexpr uint32_t kHeaderSize = 0x54;
namespace header {
constexpr uint32_t magic = 0x00, version = 0x04, libidOffset = 0x08, lcid = 0x0C, lcid2 = 0x10, varflags = 0x14,
                   libVersion = 0x18, libFlags = 0x1C, typeCount = 0x20, helpString = 0x24, helpStringContext = 0x28,
                   helpContext = 0x2C, nameCount = 0x30, nameChars = 0x34, name = 0x38, helpFile = 0x3C,
                   customData = 0x40, reserved44 = 0x44, reserved48 = 0x48, dispatchRef = 0x4C, importCount = 0x50;
}
constexpr uint32_t kSysKindMask = 0x0F;
constexpr uint32_t kHelpDllFlag = 0x100;

// The segment directory: fifteen {offset, length, -1, 0x0F} entries in this order.
enum Segment : uint32_t {
  TypeInfoTable = 0,
  ImportInfo,
  ImportFiles,
  ReferenceTable,
  GuidHash,
  GuidTable,
  NameHash,
  NameTable,
  StringTable,
  TypeDescTable,
  ArrayDescTable,
  CustomData,
  CustomDataGuids,
  Reserved0E,
  Reserved0F,
  SegmentCount
};
constexpr uint32_t kSegmentEntrySize = 16;
constexpr uint32_t kGuidHashSize = 0x80;
constexpr uint32_t kNameHashSize = 0x200;

// A type entry of the type-info table.
constexpr uint32_t kTypeEntrySize = 0x64;
namespace entry {
constexpr uint32_t typekind = 0x00, memberOffset = 0x04, elementCounts = 0x18, guid = 0x2C, flags = 0x30, name = 0x34,
                   version = 0x38, helpString = 0x3C, helpStringContext = 0x40, helpContext = 0x44, customData = 0x48,
                   implTypeCount = 0x4C, vtableSize = 0x4E, sizeInstance = 0x50, datatype1 = 0x54, datatype2 = 0x58;
}
constexpr uint32_t kTypeKindMask = 0x0F;
constexpr uint32_t kAlignmentShift = 11;
constexpr uint32_t kAlignmentMask = 0x1F;

// Member records. The members block of a type: one word with the length of the records, the
// records (functions, then variables), then per member its id, its name offset and the offset
// of its record.
constexpr uint32_t kFuncFixedSize = 24;
namespace func {
constexpr uint32_t info = 0x00, datatype = 0x04, flags = 0x08, vtableOffset = 0x0C, kinds = 0x10, argCount = 0x14,
                   optionalArgCount = 0x16;
}
// func::kinds: bits 0-2 function kind, 3-6 invoke kind, 8-11 calling convention, 12 the
// record holds default values.
constexpr uint32_t kFuncKindMask = 0x7;
constexpr uint32_t kInvokeKindShift = 3;
constexpr uint32_t kInvokeKindMask = 0xF;
constexpr uint32_t kCallConvShift = 8;
constexpr uint32_t kCallConvMask = 0xF;
constexpr uint32_t kHasDefaultsFlag = 0x1000;
// Optional words after the fixed part, in this order, as many as the record has room for.
enum FuncOptional : uint32_t {
  FuncHelpContext = 0,
  FuncHelpString,
  FuncEntry,
  FuncReserved9,
  FuncReservedA,
  FuncHelpStringContext,
  FuncCustomData
};
constexpr uint32_t kParamSize = 12;  // datatype, name offset, flags

constexpr uint32_t kVarFixedSize = 20;
namespace var {
constexpr uint32_t info = 0x00, datatype = 0x04, flags = 0x08, varkind = 0x0C, value = 0x10;
}
enum VarOptional : uint32_t { VarHelpContext = 0, VarHelpString };

constexpr uint32_t kRecordSizeMask = 0xFFFF;

// A reference record (implemented interfaces of a coclass).
constexpr uint32_t kRefRecordSize = 16;  // href, flags, custom data, next

// Import records: flags (type kind in bits 24-31), import file offset, GUID offset (or index).
constexpr uint32_t kImportInfoSize = 12;
constexpr uint32_t kImportOffsetIsGuid = 0x00010000;
constexpr uint32_t kImportKindShift = 24;
// An import file: LIBID offset, lcid, version, then a 16-bit word (name length << 2) and the name.
constexpr uint32_t kImportFileFixedSize = 14;

constexpr uint32_t kGuidEntrySize = 24;  // GUID, href, next in hash chain
constexpr uint32_t kNameIntroSize = 12;  // href, next in hash chain, length | flags | hash
constexpr uint32_t kNameLengthMask = 0xFF;
constexpr uint32_t kTypeDescSize = 8;

// Encoded types: a negative word is a base type (VT in the low 16 bits), otherwise an offset
// into the type description table.
constexpr uint32_t kBaseTypeFlag = 0x80000000;
// Encoded values: a negative word holds the value in its low 26 bits and the VT in bits 26-30,
// otherwise it is an offset into the custom data segment (a 16-bit VT, then the value).
constexpr uint32_t kImmediateValueMask = 0x03FFFFFF;
constexpr uint32_t kImmediateTypeShift = 26;
constexpr uint32_t kImmediateTypeMask = 0x1F;

constexpr uint8_t kPadding = 0x57;

}  // namespace quenbrook::msft
