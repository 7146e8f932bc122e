// Type libraries the platform carries in itself.
#pragma once
#include <oleauto.h>

#include <cstddef>
#include <cstdint>

namespace quenbrook::typelib {

// OLE Automation's standard types (IUnknown, IDispatch, IEnumVARIANT), LIBID
// {00020430-0000-0000-C000-000000000046} version 2.0.
extern const GUID kStdOle2Libid;
const uint8_t* StdOle2Image(size_t* size);
bool IsStdOle2FileName(LPCOLESTR fileName);

// Loads an image held in memory.
HRESULT LoadTypeLibFromImage(const uint8_t* data, size_t size, ITypeLib** out);

}  // namespace quenbrook::typelib
