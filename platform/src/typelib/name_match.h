// Names in type information compare without regard to case.
#pragma once
#include <windef.h>

#include <string>

namespace quenbrook::typelib {

inline char16_t FoldCase(char16_t c) {
  if ((c >= u'a' && c <= u'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) return char16_t(c - 0x20);
  return c;
}

inline bool SameName(const std::u16string& a, const char16_t* b) {
  if (!b) return false;
  size_t i = 0;
  for (; i < a.size(); ++i)
    if (b[i] == 0 || FoldCase(a[i]) != FoldCase(b[i])) return false;
  return b[i] == 0;
}

}  // namespace quenbrook::typelib
