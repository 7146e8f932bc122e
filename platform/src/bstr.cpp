// BSTR: a 32-bit byte length, then the characters, then a 16-bit NUL. The BSTR points at
// the first character. Memory comes from malloc so that the sanitizers see every misuse.
#include <oleauto.h>
#include <winbase.h>

#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t kPrefixBytes = sizeof(uint32_t);
constexpr size_t kTerminatorBytes = sizeof(OLECHAR);
// Byte lengths stay within a signed 32-bit int so that callers computing with int or
// adding the prefix and terminator never overflow.
constexpr size_t kMaxByteLength = 0x7FFFFFFFu - kPrefixBytes - kTerminatorBytes;

// Allocates a string of `byteLength` bytes, copying them from `source` when it is given
// and zero-filling otherwise. Returns null when the length is too large or memory is out.
BSTR AllocateWithByteLength(const void* source, size_t byteLength) {
  if (byteLength > kMaxByteLength) return nullptr;
  auto* block = static_cast<unsigned char*>(std::malloc(kPrefixBytes + byteLength + kTerminatorBytes));
  if (!block) return nullptr;
  const uint32_t prefix = static_cast<uint32_t>(byteLength);
  std::memcpy(block, &prefix, kPrefixBytes);
  unsigned char* text = block + kPrefixBytes;
  if (source)
    std::memcpy(text, source, byteLength);
  else
    std::memset(text, 0, byteLength);
  std::memset(text + byteLength, 0, kTerminatorBytes);
  return reinterpret_cast<BSTR>(text);
}

unsigned char* BlockOf(BSTR bstr) { return reinterpret_cast<unsigned char*>(bstr) - kPrefixBytes; }

}  // namespace

WINOLEAUTAPI_(BSTR) SysAllocString(const OLECHAR* psz) {
  if (!psz) return nullptr;
  const size_t length = static_cast<size_t>(lstrlenW(psz));
  if (length > kMaxByteLength / sizeof(OLECHAR)) return nullptr;
  return AllocateWithByteLength(psz, length * sizeof(OLECHAR));
}

WINOLEAUTAPI_(BSTR) SysAllocStringLen(const OLECHAR* strIn, UINT ui) {
  if (ui > kMaxByteLength / sizeof(OLECHAR)) return nullptr;
  return AllocateWithByteLength(strIn, static_cast<size_t>(ui) * sizeof(OLECHAR));
}

WINOLEAUTAPI_(BSTR) SysAllocStringByteLen(LPCSTR psz, UINT len) { return AllocateWithByteLength(psz, len); }

// A null source gives an empty string, as for the length-taking form with length 0.
WINOLEAUTAPI_(INT) SysReAllocString(BSTR* pbstr, const OLECHAR* psz) {
  if (!pbstr) return FALSE;
  // The new string is built before the old one is freed: psz may point into it.
  BSTR replacement = psz ? SysAllocString(psz) : SysAllocStringLen(nullptr, 0);
  if (!replacement) return FALSE;
  SysFreeString(*pbstr);
  *pbstr = replacement;
  return TRUE;
}

WINOLEAUTAPI_(void) SysFreeString(BSTR bstrString) {
  if (bstrString) std::free(BlockOf(bstrString));
}

WINOLEAUTAPI_(UINT) SysStringByteLen(BSTR bstr) {
  if (!bstr) return 0;
  uint32_t prefix;
  std::memcpy(&prefix, BlockOf(bstr), kPrefixBytes);
  return prefix;
}

WINOLEAUTAPI_(UINT) SysStringLen(BSTR pbstr) { return SysStringByteLen(pbstr) / sizeof(OLECHAR); }
