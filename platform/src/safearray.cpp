// SAFEARRAY descriptors, their data and their lifetimes.
//
// A descriptor made here sits in one malloc block behind a 16-byte prefix; the element
// VARTYPE lives in the 4 bytes right before the descriptor (FADF_HAVEVARTYPE). The data is
// a separate zero-filled block, never null, so that even an empty array can be accessed.
// Descriptors are stored with their bounds in reverse order: dimension 1 is the last bound.
#include "variant_types.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

// The prefix is added to the block on allocation and subtracted again on freeing, so both must use
// this constant. At 16 bytes it also keeps the descriptor on the alignment calloc gives.
constexpr size_t kPrefixBytes = 16;
constexpr size_t kVartypeBytes = 4;
// Keeps every byte count within a signed 32-bit value for callers that compute with it.
constexpr size_t kMaxDataBytes = 0x7FFFFFFF;
// SafeArrayLock refuses to raise the count beyond this, although cLocks itself is wider.
constexpr ULONG kMaxLocks = 0xFFFF;
// With one of these flags set, the descriptor or data was not allocated here, so SafeArrayDestroy
// releases the elements but frees no memory.
constexpr USHORT kCallerOwnedStorage = FADF_AUTO | FADF_STATIC | FADF_EMBEDDED;

// The bounds are a trailing array, so the size is counted from its offset and not from
// sizeof(SAFEARRAY), which already contains one bound. Each dimension adds 8 bytes, so three add
// 24.
size_t DescriptorBytes(UINT cDims) { return offsetof(SAFEARRAY, rgsabound) + cDims * sizeof(SAFEARRAYBOUND); }

unsigned char* PrefixOf(SAFEARRAY* psa) { return reinterpret_cast<unsigned char*>(psa) - kPrefixBytes; }

// calloc leaves the lock count at 0, the data pointer null and the features empty, so the result
// can be freed again at any step of its construction.
SAFEARRAY* AllocateDescriptor(UINT cDims) {
  auto* block = static_cast<unsigned char*>(std::calloc(1, kPrefixBytes + DescriptorBytes(cDims)));
  if (!block) return nullptr;
  auto* psa = reinterpret_cast<SAFEARRAY*>(block + kPrefixBytes);
  psa->cDims = static_cast<USHORT>(cDims);
  return psa;
}

// Only for descriptors from AllocateDescriptor: the pointer malloc knows lies in front of the
// descriptor, and freeing `psa` itself would corrupt the heap.
void FreeDescriptor(SAFEARRAY* psa) { std::free(PrefixOf(psa)); }

// The type is widened to 4 bytes because SafeArrayGetVartype reads back a whole DWORD.
void StoreVartype(SAFEARRAY* psa, VARTYPE vt) {
  const DWORD stored = vt;
  std::memcpy(reinterpret_cast<unsigned char*>(psa) - kVartypeBytes, &stored, kVartypeBytes);
}

// Number of elements over all dimensions; false when it does not fit the byte limit.
bool CountElements(const SAFEARRAY* psa, size_t* count) {
  // Starting from 1 lets the bounds multiply up: 3 and 4 give 12, and a dimension of 0 elements
  // makes the total 0.
  size_t total = 1;
  for (USHORT i = 0; i < psa->cDims; ++i) {
    if (__builtin_mul_overflow(total, static_cast<size_t>(psa->rgsabound[i].cElements), &total)) return false;
  }
  // The byte size is checked as well as the count: 0x40000000 elements of 4 bytes are few enough
  // to count but exceed the limit. `count` is written on success only.
  size_t bytes;
  if (__builtin_mul_overflow(total, static_cast<size_t>(psa->cbElements), &bytes) || bytes > kMaxDataBytes)
    return false;
  *count = total;
  return true;
}

// The sum is done in 64 bits so that it cannot wrap. A lower bound of 5 with 3 elements ends at 7;
// with 0 elements it ends at 4, one below the lower bound, which is how an empty dimension shows.
bool UpperBoundFits(const SAFEARRAYBOUND& bound) {
  const int64_t upper = static_cast<int64_t>(bound.lLbound) + bound.cElements - 1;
  return upper <= INT32_MAX && upper >= INT32_MIN;
}

// Besides recording that a VARTYPE is stored, the flags name the element kinds that own something.
// ReleaseElements and CopyElements go by these flags and not by the stored type.
USHORT FeaturesFor(VARTYPE vt) {
  switch (vt) {
    case VT_BSTR: return FADF_HAVEVARTYPE | FADF_BSTR;
    case VT_UNKNOWN: return FADF_HAVEVARTYPE | FADF_UNKNOWN;
    case VT_DISPATCH: return FADF_HAVEVARTYPE | FADF_DISPATCH;
    case VT_VARIANT: return FADF_HAVEVARTYPE | FADF_VARIANT;
    default: return FADF_HAVEVARTYPE;
  }
}

// Releases what the elements own; the memory itself stays.
void ReleaseElements(SAFEARRAY* psa, size_t count) {
  // Zero-filled elements are harmless below: a null BSTR, an empty VARIANT and a null interface
  // pointer have nothing to release. That lets a partly filled copy be destroyed like a full one.
  if (!psa->pvData) return;
  if (psa->fFeatures & FADF_BSTR) {
    auto* strings = static_cast<BSTR*>(psa->pvData);
    for (size_t i = 0; i < count; ++i) SysFreeString(strings[i]);
  } else if (psa->fFeatures & FADF_VARIANT) {
    auto* variants = static_cast<VARIANT*>(psa->pvData);
    for (size_t i = 0; i < count; ++i) VariantClear(&variants[i]);
  } else if (psa->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) {
    auto* objects = static_cast<IUnknown**>(psa->pvData);
    for (size_t i = 0; i < count; ++i) {
      if (objects[i]) objects[i]->Release();
    }
  }
}

// Expects `copy` to have zero-filled data for `count` elements. On failure the elements copied so
// far stay in place, and the caller has to destroy the copy to release them.
HRESULT CopyElements(const SAFEARRAY* source, SAFEARRAY* copy, size_t count) {
  if (source->fFeatures & FADF_BSTR) {
    auto* from = static_cast<BSTR*>(source->pvData);
    auto* to = static_cast<BSTR*>(copy->pvData);
    for (size_t i = 0; i < count; ++i) {
      if (!from[i]) continue;
      // Copying by byte length keeps embedded zeros and odd byte counts, which a copy by
      // characters would lose.
      to[i] = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(from[i]), SysStringByteLen(from[i]));
      if (!to[i]) return E_OUTOFMEMORY;
    }
  } else if (source->fFeatures & FADF_VARIANT) {
    auto* from = static_cast<VARIANT*>(source->pvData);
    auto* to = static_cast<VARIANT*>(copy->pvData);
    for (size_t i = 0; i < count; ++i) {
      const HRESULT hr = VariantCopy(&to[i], &from[i]);
      if (FAILED(hr)) return hr;
    }
  } else {
    // For interface pointers the bits are copied first and each non-null one then gets its own
    // reference, so that source and copy can be destroyed independently.
    std::memcpy(copy->pvData, source->pvData, count * source->cbElements);
    if (source->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) {
      auto* objects = static_cast<IUnknown**>(copy->pvData);
      for (size_t i = 0; i < count; ++i) {
        if (objects[i]) objects[i]->AddRef();
      }
    }
  }
  return S_OK;
}

}  // namespace

WINOLEAUTAPI_(SAFEARRAY*) SafeArrayCreate(VARTYPE vt, UINT cDims, SAFEARRAYBOUND* rgsabound) {
  const ULONG elementSize = variant_types::ElementSize(vt);
  // An element size of 0 stands for a type that cannot be an array element. The upper limit on
  // cDims matters because the descriptor stores it in 16 bits.
  if (elementSize == 0 || cDims == 0 || cDims > 0xFFFF || !rgsabound) return nullptr;
  for (UINT i = 0; i < cDims; ++i) {
    if (!UpperBoundFits(rgsabound[i])) return nullptr;
  }
  SAFEARRAY* psa = AllocateDescriptor(cDims);
  if (!psa) return nullptr;
  psa->fFeatures = FeaturesFor(vt);
  psa->cbElements = elementSize;
  // Of three bounds given, the first goes to slot 2 and the last to slot 0. The bound getters undo
  // this with cDims - nDim.
  for (UINT i = 0; i < cDims; ++i) psa->rgsabound[cDims - 1 - i] = rgsabound[i];
  StoreVartype(psa, vt);
  size_t count;
  // An empty array still gets one element's worth of memory. The zero fill also makes all owning
  // elements start out as null or empty.
  if (!CountElements(psa, &count) || !(psa->pvData = std::calloc(count ? count : 1, elementSize))) {
    FreeDescriptor(psa);
    return nullptr;
  }
  return psa;
}

WINOLEAUTAPI_(SAFEARRAY*) SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements) {
  SAFEARRAYBOUND bound{cElements, lLbound};
  return SafeArrayCreate(vt, 1, &bound);
}

// Destroying no array succeeds, as freeing a null pointer does.
WINOLEAUTAPI SafeArrayDestroy(SAFEARRAY* psa) {
  if (!psa) return S_OK;
  // The lock test comes before any release, because a holder of SafeArrayAccessData may still be
  // using the data pointer.
  if (std::atomic_ref<ULONG>(psa->cLocks).load() > 0) return DISP_E_ARRAYISLOCKED;
  size_t count;
  // The count is needed to release the elements, so bounds that do not add up leave the array
  // untouched.
  if (!CountElements(psa, &count)) return E_INVALIDARG;
  ReleaseElements(psa, count);
  if (psa->fFeatures & kCallerOwnedStorage) return S_OK;
  std::free(psa->pvData);
  FreeDescriptor(psa);
  return S_OK;
}

WINOLEAUTAPI_(UINT) SafeArrayGetDim(SAFEARRAY* psa) { return psa ? psa->cDims : 0; }

WINOLEAUTAPI_(UINT) SafeArrayGetElemsize(SAFEARRAY* psa) { return psa ? psa->cbElements : 0; }

WINOLEAUTAPI SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound) {
  if (!psa || !plLbound) return E_INVALIDARG;
  // Dimensions are numbered from 1. In an array of three, nDim 1 reads slot 2 and nDim 3 reads
  // slot 0.
  if (nDim == 0 || nDim > psa->cDims) return DISP_E_BADINDEX;
  *plLbound = psa->rgsabound[psa->cDims - nDim].lLbound;
  return S_OK;
}

WINOLEAUTAPI SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound) {
  if (!psa || !plUbound) return E_INVALIDARG;
  if (nDim == 0 || nDim > psa->cDims) return DISP_E_BADINDEX;
  const SAFEARRAYBOUND& bound = psa->rgsabound[psa->cDims - nDim];
  // The descriptor may have been filled in by the caller, so the bound is checked again before it
  // is narrowed to 32 bits.
  if (!UpperBoundFits(bound)) return E_INVALIDARG;
  *plUbound = static_cast<LONG>(static_cast<int64_t>(bound.lLbound) + bound.cElements - 1);
  return S_OK;
}

WINOLEAUTAPI SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* pvt) {
  if (!psa || !pvt) return E_INVALIDARG;
  // The stored type comes first because it is exact. The flags are a fallback for descriptors
  // without one, and they can name just the owning kinds: an array of plain numbers without a
  // stored type ends in E_INVALIDARG.
  if (psa->fFeatures & FADF_HAVEVARTYPE) {
    DWORD stored;
    std::memcpy(&stored, reinterpret_cast<unsigned char*>(psa) - kVartypeBytes, kVartypeBytes);
    *pvt = static_cast<VARTYPE>(stored);
  } else if (psa->fFeatures & FADF_RECORD) {
    *pvt = VT_RECORD;
  } else if (psa->fFeatures & FADF_BSTR) {
    *pvt = VT_BSTR;
  } else if (psa->fFeatures & FADF_DISPATCH) {
    *pvt = VT_DISPATCH;
  } else if (psa->fFeatures & (FADF_UNKNOWN | FADF_HAVEIID)) {
    *pvt = VT_UNKNOWN;
  } else if (psa->fFeatures & FADF_VARIANT) {
    *pvt = VT_VARIANT;
  } else {
    return E_INVALIDARG;
  }
  return S_OK;
}

WINOLEAUTAPI SafeArrayLock(SAFEARRAY* psa) {
  if (!psa) return E_INVALIDARG;
  std::atomic_ref<ULONG> locks(psa->cLocks);
  // A failed exchange reloads `current`, so the limit is tested again against the newest count
  // before each try.
  ULONG current = locks.load();
  do {
    if (current >= kMaxLocks) return E_UNEXPECTED;
  } while (!locks.compare_exchange_weak(current, current + 1));
  return S_OK;
}

WINOLEAUTAPI SafeArrayUnlock(SAFEARRAY* psa) {
  if (!psa) return E_INVALIDARG;
  std::atomic_ref<ULONG> locks(psa->cLocks);
  ULONG current = locks.load();
  do {
    // Testing for 0 inside the loop keeps an unmatched unlock from wrapping the count round to its
    // largest value, which would leave the array locked.
    if (current == 0) return E_UNEXPECTED;
  } while (!locks.compare_exchange_weak(current, current - 1));
  return S_OK;
}

WINOLEAUTAPI SafeArrayAccessData(SAFEARRAY* psa, void** ppvData) {
  if (!psa || !ppvData) return E_INVALIDARG;
  // The lock is taken before the pointer is handed out and is kept on success. The caller must
  // give it back with SafeArrayUnaccessData, or SafeArrayDestroy goes on answering
  // DISP_E_ARRAYISLOCKED.
  const HRESULT hr = SafeArrayLock(psa);
  if (FAILED(hr)) return hr;
  *ppvData = psa->pvData;
  return S_OK;
}

WINOLEAUTAPI SafeArrayUnaccessData(SAFEARRAY* psa) { return SafeArrayUnlock(psa); }

// Copying no array gives no array.
WINOLEAUTAPI SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** ppsaOut) {
  if (!ppsaOut) return E_INVALIDARG;
  *ppsaOut = nullptr;
  if (!psa) return S_OK;
  // Records need their record descriptions, which this platform does not have.
  if (psa->fFeatures & FADF_RECORD) return DISP_E_BADVARTYPE;
  size_t count;
  if (psa->cDims == 0 || psa->cbElements == 0 || !CountElements(psa, &count)) return E_INVALIDARG;
  // A null data pointer is acceptable for an empty array only; with elements, CopyElements would
  // read through it.
  if (count > 0 && !psa->pvData) return E_INVALIDARG;
  SAFEARRAY* copy = AllocateDescriptor(psa->cDims);
  if (!copy) return E_OUTOFMEMORY;
  // The copy lives entirely on the heap even when the source did not. Keeping those flags would
  // make SafeArrayDestroy leave its memory behind.
  copy->fFeatures = psa->fFeatures & ~kCallerOwnedStorage;
  copy->cbElements = psa->cbElements;
  std::memcpy(copy->rgsabound, psa->rgsabound, psa->cDims * sizeof(SAFEARRAYBOUND));
  // Only descriptors that say so have a prefix to copy.
  if (psa->fFeatures & FADF_HAVEIID)
    std::memcpy(PrefixOf(copy), PrefixOf(psa), kPrefixBytes);
  else if (psa->fFeatures & FADF_HAVEVARTYPE)
    std::memcpy(PrefixOf(copy) + kPrefixBytes - kVartypeBytes, PrefixOf(psa) + kPrefixBytes - kVartypeBytes,
                kVartypeBytes);
  copy->pvData = std::calloc(count ? count : 1, copy->cbElements);
  if (!copy->pvData) {
    FreeDescriptor(copy);
    return E_OUTOFMEMORY;
  }
  const HRESULT hr = CopyElements(psa, copy, count);
  if (FAILED(hr)) {
    // The copy is unlocked and its unfilled elements are still zero, so destroying it releases
    // just what was copied before the failure.
    SafeArrayDestroy(copy);
    return hr;
  }
  *ppsaOut = copy;
  return S_OK;
}
