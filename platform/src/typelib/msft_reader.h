// Reads an MSFT type library image into checked, offset-free data. The bytes are untrusted:
// every offset, count, length and reference is checked before use.
#pragma once
#include "type_lib_data.h"

#include <cstddef>
#include <cstdint>

namespace quenbrook::typelib {

// S_OK; TYPE_E_CANTLOADLIBRARY when the bytes are no type library at all;
// TYPE_E_UNSUPFORMAT for a format or a construct this reader does not read;
// TYPE_E_INVDATAREAD for a damaged MSFT image; E_OUTOFMEMORY.
HRESULT ReadMsftImage(const uint8_t* data, size_t size, TypeLibData& out);

}  // namespace quenbrook::typelib
