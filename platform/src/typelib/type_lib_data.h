// What a type library file says, once read and checked: plain values with no offsets left
// in them except the reference handles (HREFTYPE), which are all known to resolve.
#pragma once
#include <oleauto.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quenbrook::typelib {

struct TypeDescData {
  VARTYPE vt = VT_EMPTY;
  std::vector<TypeDescData> inner;     // the pointed-to or element type: VT_PTR, VT_SAFEARRAY, VT_CARRAY
  HREFTYPE href = 0;                   // VT_USERDEFINED
  std::vector<SAFEARRAYBOUND> bounds;  // VT_CARRAY
};

struct ValueData {
  VARTYPE vt = VT_EMPTY;
  int64_t integer = 0;
  double real = 0;
  std::u16string text;
};

struct ParamData {
  std::optional<std::u16string> name;
  TypeDescData type;
  USHORT flags = 0;
  std::optional<ValueData> defaultValue;
};

struct FuncData {
  MEMBERID memid = MEMBERID_NIL;
  std::u16string name;
  std::optional<std::u16string> help;
  DWORD helpContext = 0;
  FUNCKIND funckind = FUNC_PUREVIRTUAL;
  INVOKEKIND invkind = INVOKE_FUNC;
  CALLCONV callconv = CC_STDCALL;
  WORD flags = 0;
  int vtableSlot = 0;
  TypeDescData result;
  std::vector<ParamData> params;
  SHORT paramsOptional = 0;
};

struct VarData {
  MEMBERID memid = MEMBERID_NIL;
  std::u16string name;
  std::optional<std::u16string> help;
  DWORD helpContext = 0;
  WORD flags = 0;
  VARKIND varkind = VAR_CONST;
  TypeDescData type;
  ValueData value;   // VAR_CONST
  ULONG offset = 0;  // VAR_PERINSTANCE
};

struct ImplData {
  HREFTYPE href = 0;
  INT flags = 0;
};

struct TypeInfoData {
  TYPEKIND kind = TKIND_ENUM;
  GUID guid{};
  std::u16string name;
  std::optional<std::u16string> help;
  DWORD helpContext = 0;
  WORD flags = 0;
  WORD majorVersion = 0;
  WORD minorVersion = 0;
  ULONG sizeInstance = 0;
  WORD alignment = 0;
  int vtableSlots = 0;  // the v-table size in entries
  std::vector<FuncData> funcs;
  std::vector<VarData> vars;
  std::vector<ImplData> impls;
  TypeDescData alias;
};

struct ImportFileData {
  GUID libid{};
  LCID lcid = 0;
  WORD majorVersion = 0;
  WORD minorVersion = 0;
  std::u16string fileName;
};

// A type of another library: found there by GUID, or by its index when the file says so.
struct ImportRefData {
  size_t file = 0;
  bool byGuid = true;
  GUID guid{};
  UINT index = 0;
};

struct TypeLibData {
  GUID libid{};
  LCID lcid = 0;
  SYSKIND syskind = SYS_WIN32;
  WORD majorVersion = 0;
  WORD minorVersion = 0;
  WORD flags = 0;
  std::u16string name;
  std::optional<std::u16string> help;
  std::optional<std::u16string> helpFile;
  DWORD helpContext = 0;
  std::vector<TypeInfoData> types;
  std::vector<ImportFileData> importFiles;
  std::map<HREFTYPE, ImportRefData> imports;
};

// Reference handles of the format: a type of this library is named by the offset of its
// entry; a type of another library by the offset of its import record with bit 0 set.
// Bit 1 marks the v-table view of a dual interface (a handle only this reader hands out).
constexpr HREFTYPE kImportedBit = 0x1;
constexpr HREFTYPE kDualInterfaceViewBit = 0x2;
// Both bits and the top bit: a type another library describes (TypeLib::ForeignHref).
constexpr HREFTYPE kForeignBits = 0x80000003;

}  // namespace quenbrook::typelib
