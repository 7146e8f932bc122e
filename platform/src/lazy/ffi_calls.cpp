// The libffi the dynamic calls use, loaded with the first call that is not integers and
// pointers alone (those go through the registers directly, dispcall.cpp). The descriptions
// of the scalar types are plain data, the same as libffi's own, so preparing a call in
// registers needs nothing of the library.
#include <ffi.h>

#include <cstdint>

#include "lazy_library.h"

using quenbrook::lazy::Forward;

namespace {
quenbrook::lazy::LazyLibrary& Ffi() {
  static quenbrook::lazy::LazyLibrary library(QUENBROOK_FFI_SONAME);
  return library;
}
}  // namespace

extern "C" {

ffi_type ffi_type_void = {1, 1, FFI_TYPE_VOID, nullptr};
ffi_type ffi_type_uint8 = {sizeof(uint8_t), alignof(uint8_t), FFI_TYPE_UINT8, nullptr};
ffi_type ffi_type_sint8 = {sizeof(int8_t), alignof(int8_t), FFI_TYPE_SINT8, nullptr};
ffi_type ffi_type_uint16 = {sizeof(uint16_t), alignof(uint16_t), FFI_TYPE_UINT16, nullptr};
ffi_type ffi_type_sint16 = {sizeof(int16_t), alignof(int16_t), FFI_TYPE_SINT16, nullptr};
ffi_type ffi_type_uint32 = {sizeof(uint32_t), alignof(uint32_t), FFI_TYPE_UINT32, nullptr};
ffi_type ffi_type_sint32 = {sizeof(int32_t), alignof(int32_t), FFI_TYPE_SINT32, nullptr};
ffi_type ffi_type_uint64 = {sizeof(uint64_t), alignof(uint64_t), FFI_TYPE_UINT64, nullptr};
ffi_type ffi_type_sint64 = {sizeof(int64_t), alignof(int64_t), FFI_TYPE_SINT64, nullptr};
ffi_type ffi_type_float = {sizeof(float), alignof(float), FFI_TYPE_FLOAT, nullptr};
ffi_type ffi_type_double = {sizeof(double), alignof(double), FFI_TYPE_DOUBLE, nullptr};
ffi_type ffi_type_pointer = {sizeof(void*), alignof(void*), FFI_TYPE_POINTER, nullptr};

ffi_status ffi_prep_cif(ffi_cif* cif, ffi_abi abi, unsigned int count, ffi_type* result, ffi_type** arguments) {
  if (!Ffi().available()) return FFI_BAD_ABI;
  return Forward<&::ffi_prep_cif>(Ffi(), "ffi_prep_cif", cif, abi, count, result, arguments);
}

void ffi_call(ffi_cif* cif, void (*function)(void), void* result, void** arguments) {
  Forward<&::ffi_call>(Ffi(), "ffi_call", cif, function, result, arguments);
}

}  // extern "C"
