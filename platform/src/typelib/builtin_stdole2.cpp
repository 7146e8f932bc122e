// The platform's own stdole2: generated from platform/resources/stdole2.idl at build time by
// the interface compiler and compiled in as a byte array.
#include "builtin_libraries.h"
#include "name_match.h"

extern const unsigned char quenbrook_stdole2_tlb[];
extern const size_t quenbrook_stdole2_tlb_size;

namespace quenbrook::typelib {

const GUID kStdOle2Libid = {0x00020430, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

const uint8_t* StdOle2Image(size_t* size) {
  *size = quenbrook_stdole2_tlb_size;
  return quenbrook_stdole2_tlb;
}

bool IsStdOle2FileName(LPCOLESTR fileName) { return SameName(u"stdole2.tlb", fileName); }

}  // namespace quenbrook::typelib
