/*
 * Formats GUIDs as text and looks up declarations of a Module by name.
 */
#include "idl_model.h"

#include <cstdio>

namespace idl {

std::string Guid::text() const {
  // Holds 32 hex digits, 4 dashes and the terminator.
  char buffer[37];
  std::snprintf(buffer, sizeof buffer, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", data1, data2, data3,
                data4[0], data4[1], data4[2], data4[3], data4[4], data4[5], data4[6], data4[7]);
  return buffer;
}

// Returns null when nothing matches. The pointer refers into the vector, so adding an enumeration
// may invalidate it.
const Enum* Module::find_enum(const std::string& name) const {
  for (const Enum& e : enums)
    if (e.name == name) return &e;
  return nullptr;
}

const Interface* Module::find_interface(const std::string& name) const {
  for (const Interface& i : interfaces)
    if (i.name == name) return &i;
  return nullptr;
}

const Struct* Module::find_struct(const std::string& name) const {
  for (const Struct& s : structs)
    if (s.name == name) return &s;
  return nullptr;
}

}  // namespace idl
