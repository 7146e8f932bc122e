// Task memory: the allocator shared by everyone who hands memory across an interface.
#include <objbase.h>

#include <cstdint>
#include <cstdlib>

namespace {
// No object can be larger; refusing such sizes up front keeps them away from malloc.
constexpr SIZE_T kLargestBlock = PTRDIFF_MAX;
}  // namespace

// A zero-byte request still gives a distinct block, as documented.
WINOLEAPI_(LPVOID) CoTaskMemAlloc(SIZE_T cb) {
  if (cb > kLargestBlock) return nullptr;
  return std::malloc(cb ? cb : 1);
}

// Size 0 frees the block and answers null; a null block is a fresh allocation.
WINOLEAPI_(LPVOID) CoTaskMemRealloc(LPVOID pv, SIZE_T cb) {
  if (!pv) return CoTaskMemAlloc(cb);
  if (cb == 0) {
    std::free(pv);
    return nullptr;
  }
  if (cb > kLargestBlock) return nullptr;
  return std::realloc(pv, cb);
}

WINOLEAPI_(void) CoTaskMemFree(LPVOID pv) { std::free(pv); }
