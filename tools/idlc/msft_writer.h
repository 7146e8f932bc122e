// Writes a type library description as an MSFT type library file image.
#pragma once
#include <cstdint>
#include <vector>

#include "type_library_description.h"

namespace tlb {

// Throws idl::IdlError when the description holds what the format cannot carry (a name
// that is not 7-bit text or too long, a reference to a missing entry).
std::vector<uint8_t> WriteMsft(const Library& library);

}  // namespace tlb
