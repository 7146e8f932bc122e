// Dynamic calls through libffi. An argument's VARTYPE decides how it is passed: scalars
// by their size and kind, strings, objects, arrays and references as pointers, and a
// VARIANT by value as its 24-byte structure (which the x86-64 convention passes in memory).
// Calls of integers and pointers alone, the usual automation member, skip libffi and go
// through the integer registers directly.
#include <platform_dispcall.h>

#include <ffi.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

#include "guarded_call.h"

namespace {

// The VARIANT as libffi sees it: four 16-bit words, then the 16-byte value area. Size and
// alignment are set here so that preparing a call never writes to this shared description.
ffi_type* variantElements[] = {&ffi_type_uint16, &ffi_type_uint16, &ffi_type_uint16, &ffi_type_uint16,
                               &ffi_type_uint64, &ffi_type_uint64, nullptr};
ffi_type variantType = {sizeof(VARIANT), alignof(VARIANT), FFI_TYPE_STRUCT, variantElements};
static_assert(sizeof(VARIANT) == 24 && alignof(VARIANT) == 8, "the ffi description matches VARIANT");
static_assert(offsetof(VARIANT, llVal) == 8, "the value area follows the four words");

ffi_type* TypeFor(VARTYPE vt) {
  if (vt & (VT_BYREF | VT_ARRAY)) return &ffi_type_pointer;
  switch (vt) {
    case VT_I1: return &ffi_type_sint8;
    case VT_UI1: return &ffi_type_uint8;
    case VT_I2:
    case VT_BOOL: return &ffi_type_sint16;
    case VT_UI2: return &ffi_type_uint16;
    case VT_I4:
    case VT_INT:
    case VT_ERROR:
    case VT_HRESULT: return &ffi_type_sint32;
    case VT_UI4:
    case VT_UINT: return &ffi_type_uint32;
    case VT_I8:
    case VT_CY:
    case VT_INT_PTR: return &ffi_type_sint64;
    case VT_UI8:
    case VT_UINT_PTR: return &ffi_type_uint64;
    case VT_R4: return &ffi_type_float;
    case VT_R8:
    case VT_DATE: return &ffi_type_double;
    case VT_BSTR:
    case VT_DISPATCH:
    case VT_UNKNOWN:
    case VT_PTR:
    case VT_SAFEARRAY:
    case VT_LPSTR:
    case VT_LPWSTR: return &ffi_type_pointer;
    case VT_VARIANT: return &variantType;
    default: return nullptr;
  }
}

bool ReturnsNothing(VARTYPE vt) { return vt == VT_EMPTY || vt == VT_VOID; }

// Stores what the callee returned, as a VARIANT of the return type.
void StoreResult(VARTYPE vt, const unsigned char* raw, VARIANT* result) {
  if (ReturnsNothing(vt)) {
    result->vt = VT_EMPTY;
    return;
  }
  if (vt == VT_VARIANT) {
    std::memcpy(result, raw, sizeof(VARIANT));
    return;
  }
  const ffi_type* type = TypeFor(vt);
  result->llVal = 0;
  // libffi widens integers narrower than a register to a whole ffi_arg.
  if (type->type != FFI_TYPE_FLOAT && type->type != FFI_TYPE_DOUBLE && type->size < sizeof(ffi_arg)) {
    ffi_arg widened;
    std::memcpy(&widened, raw, sizeof widened);
    switch (type->size) {
      case 1: result->bVal = static_cast<BYTE>(widened); break;
      case 2: result->uiVal = static_cast<USHORT>(widened); break;
      default: result->ulVal = static_cast<ULONG>(widened); break;
    }
  } else {
    std::memcpy(&result->llVal, raw, type->size);
  }
  result->vt = vt;
}

// How a value of an integer class is widened to the register it travels in: the callee may
// rely on narrow integers arriving extended to 32 bits, as both compilers here make them.
enum class Widening : unsigned char { kSigned8, kUnsigned8, kSigned16, kUnsigned16, kSigned32, kUnsigned32, kWhole };

std::optional<Widening> IntegerWidening(VARTYPE vt) {
  if (vt & (VT_BYREF | VT_ARRAY)) return Widening::kWhole;
  const ffi_type* type = TypeFor(vt);
  if (!type) return std::nullopt;
  switch (type->type) {
    case FFI_TYPE_SINT8: return Widening::kSigned8;
    case FFI_TYPE_UINT8: return Widening::kUnsigned8;
    case FFI_TYPE_SINT16: return Widening::kSigned16;
    case FFI_TYPE_UINT16: return Widening::kUnsigned16;
    case FFI_TYPE_SINT32: return Widening::kSigned32;
    case FFI_TYPE_UINT32: return Widening::kUnsigned32;
    case FFI_TYPE_SINT64:
    case FFI_TYPE_UINT64:
    case FFI_TYPE_POINTER: return Widening::kWhole;
    default: return std::nullopt;  // floating point and structures
  }
}

uint64_t Widen(Widening widening, const VARIANT& value) {
  switch (widening) {
    case Widening::kSigned8: return uint64_t(int64_t(value.cVal));
    case Widening::kUnsigned8: return value.bVal;
    case Widening::kSigned16: return uint64_t(int64_t(value.iVal));
    case Widening::kUnsigned16: return value.uiVal;
    case Widening::kSigned32: return uint64_t(int64_t(value.lVal));
    case Widening::kUnsigned32: return value.ulVal;
    case Widening::kWhole: break;
  }
  return uint64_t(value.ullVal);
}

// A result that came back in the result register, stored as StoreResult stores libffi's:
// a narrow integer as its own width with the rest of the value area zero.
void StoreRegister(VARTYPE vt, Widening widening, uint64_t returned, VARIANT* result) {
  if (ReturnsNothing(vt)) {
    result->vt = VT_EMPTY;
    return;
  }
  result->llVal = 0;
  switch (widening) {
    case Widening::kSigned8:
    case Widening::kUnsigned8: result->bVal = static_cast<BYTE>(returned); break;
    case Widening::kSigned16:
    case Widening::kUnsigned16: result->uiVal = static_cast<USHORT>(returned); break;
    case Widening::kSigned32:
    case Widening::kUnsigned32: result->ulVal = static_cast<ULONG>(returned); break;
    case Widening::kWhole: result->ullVal = returned; break;
  }
  result->vt = vt;
}

// The integer registers of the x86-64 convention that carry arguments. A call whose
// arguments (the instance included) all fit in them, and whose result comes back in one
// as well, is made directly: the callee reads the registers it declares and ignores the
// rest, which the caller owns.
constexpr size_t kRegisterArguments = 6;
// The callee's own type is not RegisterCall's, which the function sanitizer would report.
#if defined(__clang__)
#define QUENBROOK_CALLS_ANY_FUNCTION_TYPE __attribute__((no_sanitize("function")))
#else
#define QUENBROOK_CALLS_ANY_FUNCTION_TYPE
#endif
#if defined(__x86_64__)
constexpr bool kRegistersAreIntegers = true;
#else
constexpr bool kRegistersAreIntegers = false;  // elsewhere every call goes through libffi
#endif
using RegisterCall = uint64_t (*)(uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t);

QUENBROOK_CALLS_ANY_FUNCTION_TYPE inline uint64_t CallRegisters(void* function,
                                                                const uint64_t (&registers)[kRegisterArguments]) {
  return reinterpret_cast<RegisterCall>(function)(registers[0], registers[1], registers[2], registers[3], registers[4],
                                                  registers[5]);
}

}  // namespace

namespace qbplatform {

struct PreparedDispCall::Shape {
  // What every call reads comes first, together; libffi's part only for calls through it.
  std::vector<VARTYPE> argumentTypes;
  VARTYPE returnType = VT_EMPTY;
  bool withInstance = false;
  // Set when the call goes through the registers alone (RegisterCall): each argument's widening.
  bool inRegisters = false;
  Widening widenings[kRegisterArguments] = {};
  Widening returnWidening = Widening::kWhole;
  ffi_cif cif;
  std::vector<ffi_type*> types;  // the instance first when there is one
};

PreparedDispCall::PreparedDispCall() noexcept = default;
PreparedDispCall::~PreparedDispCall() = default;
PreparedDispCall::PreparedDispCall(PreparedDispCall&& other) noexcept = default;
PreparedDispCall& PreparedDispCall::operator=(PreparedDispCall&& other) noexcept = default;

bool PreparedDispCall::IsPrepared() const noexcept { return shape_ != nullptr; }

UINT PreparedDispCall::ArgumentCount() const noexcept {
  return shape_ ? static_cast<UINT>(shape_->argumentTypes.size()) : 0;
}

HRESULT PreparedDispCall::Prepare(bool withInstance, CALLCONV cc, VARTYPE vtReturn, UINT cActuals,
                                  const VARTYPE* prgvt) noexcept {
  shape_.reset();
  // x86-64 has a single convention, which both of these names stand for.
  if (cc != CC_CDECL && cc != CC_STDCALL) return E_INVALIDARG;
  if (cActuals > 0 && !prgvt) return E_INVALIDARG;
  ffi_type* returnType = ReturnsNothing(vtReturn) ? &ffi_type_void : TypeFor(vtReturn);
  if (!returnType) return DISP_E_BADVARTYPE;
  return quenbrook::platform::GuardedCall(
      [&] {
        auto shape = std::make_unique<Shape>();
        shape->withInstance = withInstance;
        shape->returnType = vtReturn;
        if (withInstance) shape->types.push_back(&ffi_type_pointer);
        for (UINT i = 0; i < cActuals; ++i) {
          ffi_type* type = TypeFor(prgvt[i]);
          if (!type) return DISP_E_BADVARTYPE;
          shape->types.push_back(type);
          shape->argumentTypes.push_back(prgvt[i]);
        }
        const std::optional<Widening> returned =
            ReturnsNothing(vtReturn) ? Widening::kWhole : IntegerWidening(vtReturn);
        shape->inRegisters = kRegistersAreIntegers && shape->types.size() <= kRegisterArguments && returned;
        if (returned) shape->returnWidening = *returned;
        for (UINT i = 0; i < cActuals && shape->inRegisters; ++i) {
          std::optional<Widening> widening = IntegerWidening(prgvt[i]);
          shape->inRegisters = widening.has_value();
          if (widening) shape->widenings[i] = *widening;
        }
        // A call in registers never touches libffi, which then need not even be loaded.
        if (!shape->inRegisters &&
            ffi_prep_cif(&shape->cif, FFI_DEFAULT_ABI, static_cast<unsigned>(shape->types.size()), returnType,
                         shape->types.data()) != FFI_OK)
          return E_INVALIDARG;
        shape_ = std::move(shape);
        return S_OK;
      },
      E_OUTOFMEMORY);
}

bool PreparedDispCall::InRegisters() const noexcept { return shape_ && shape_->inRegisters; }

HRESULT PreparedDispCall::CallInRegisters(void* pvInstance, ULONG_PTR oVft, const uint64_t (&arguments)[5],
                                          uint64_t& returned) const noexcept {
  if (!shape_ || !shape_->inRegisters || !shape_->withInstance) return E_UNEXPECTED;
  if (!pvInstance || oVft % sizeof(void*) != 0) return E_INVALIDARG;
  void* function;
  std::memcpy(&function, *static_cast<unsigned char**>(pvInstance) + oVft, sizeof function);
  if (!function) return E_INVALIDARG;
  const uint64_t registers[kRegisterArguments] = {
      reinterpret_cast<uintptr_t>(pvInstance), arguments[0], arguments[1], arguments[2], arguments[3], arguments[4]};
  returned = CallRegisters(function, registers);
  return S_OK;
}

QUENBROOK_CALLS_ANY_FUNCTION_TYPE HRESULT PreparedDispCall::Call(void* pvInstance, ULONG_PTR oVft,
                                                                 VARIANTARG** prgpvarg,
                                                                 VARIANT* pvargResult) const noexcept {
  if (!shape_) return E_UNEXPECTED;
  const size_t count = shape_->argumentTypes.size();
  if (count > 0 && !prgpvarg) return E_INVALIDARG;

  void* function;
  if (shape_->withInstance) {
    if (!pvInstance || oVft % sizeof(void*) != 0) return E_INVALIDARG;
    auto* vtable = *static_cast<unsigned char**>(pvInstance);
    std::memcpy(&function, vtable + oVft, sizeof function);
  } else {
    function = reinterpret_cast<void*>(oVft);
  }
  if (!function) return E_INVALIDARG;

  if (shape_->inRegisters) {
    uint64_t registers[kRegisterArguments] = {};
    size_t next = 0;
    if (shape_->withInstance) registers[next++] = reinterpret_cast<uintptr_t>(pvInstance);
    for (size_t i = 0; i < count; ++i) {
      if (!prgpvarg[i]) return E_INVALIDARG;
      registers[next++] = Widen(shape_->widenings[i], *prgpvarg[i]);
    }
    const uint64_t returned = CallRegisters(function, registers);
    if (pvargResult) StoreRegister(shape_->returnType, shape_->returnWidening, returned, pvargResult);
    return S_OK;
  }

  // Each value is read where the VARIANT keeps it: the value area for scalars and
  // pointers, the whole structure for a VARIANT. Calls with few arguments keep the list of
  // values on the stack.
  constexpr size_t kInlineValues = 17;
  void* inlineValues[kInlineValues];
  std::unique_ptr<void*[]> heapValues;
  void** values = inlineValues;
  if (shape_->types.size() > kInlineValues) {
    heapValues.reset(new (std::nothrow) void*[shape_->types.size()]);
    if (!heapValues) return E_OUTOFMEMORY;
    values = heapValues.get();
  }
  size_t next = 0;
  if (shape_->withInstance) values[next++] = &pvInstance;
  for (size_t i = 0; i < count; ++i) {
    VARIANTARG* argument = prgpvarg[i];
    if (!argument) return E_INVALIDARG;
    values[next++] =
        shape_->argumentTypes[i] == VT_VARIANT ? static_cast<void*>(argument) : static_cast<void*>(&argument->llVal);
  }
  alignas(16) unsigned char raw[sizeof(VARIANT)] = {};
  ffi_call(const_cast<ffi_cif*>(&shape_->cif), reinterpret_cast<void (*)()>(function), raw, values);
  if (pvargResult) StoreResult(shape_->returnType, raw, pvargResult);
  return S_OK;
}

}  // namespace qbplatform

WINOLEAUTAPI DispCallFunc(void* pvInstance, ULONG_PTR oVft, CALLCONV cc, VARTYPE vtReturn, UINT cActuals,
                          VARTYPE* prgvt, VARIANTARG** prgpvarg, VARIANT* pvargResult) {
  if (cActuals > 0 && (!prgvt || !prgpvarg)) return E_INVALIDARG;
  qbplatform::PreparedDispCall call;
  const HRESULT hr = call.Prepare(pvInstance != nullptr, cc, vtReturn, cActuals, prgvt);
  if (FAILED(hr)) return hr;
  return call.Call(pvInstance, oVft, prgpvarg, pvargResult);
}
