// A registry script as the registrar runs it: root blocks of keys and named values, parsed
// completely before anything is written.
#pragma once
#include <ole2.h>

#include <string>
#include <vector>

namespace quenbrook::registrar {

// One character of a script after replacement. Characters that came from a replacement
// value are literal: they never end a quoted string, open or close a block, or separate words.
struct ScriptChar {
  char16_t c;
  bool literal;
};
using ExpandedText = std::vector<ScriptChar>;

struct ScriptValue {
  DWORD type = REG_SZ;
  std::vector<BYTE> data;  // as RegSetValueExW takes it (strings with their terminator)
};

enum class Mark { None, NoRemove, ForceRemove, Delete };

struct ScriptItem {
  bool isValue = false;  // a named value (val) rather than a key
  Mark mark = Mark::None;
  std::u16string name;
  bool hasValue = false;  // a key's default value, or the named value's data
  ScriptValue value;
  std::vector<ScriptItem> children;
};

enum class Root { ClassesRoot, CurrentUser, LocalMachine };

struct RootBlock {
  Root root = Root::ClassesRoot;
  std::vector<ScriptItem> items;
};

struct Script {
  std::vector<RootBlock> blocks;
};

// Blocks nest at most this deep, the root block's braces included.
constexpr int kMaxNesting = 32;
// Replacement names are shorter than this.
constexpr size_t kMaxReplacementName = 32;

}  // namespace quenbrook::registrar
