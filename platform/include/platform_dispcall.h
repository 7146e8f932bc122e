// This platform's own C++ interface for dynamic calls, beyond the documented API:
// DispCallFunc with the call shape (calling convention, return and argument types)
// prepared once and reused, as a type description does for each of its members.
#pragma once
#include "oleauto.h"

#include <cstdint>
#include <memory>

namespace qbplatform {

class PLATFORMAPI_VISIBLE PreparedDispCall {
 public:
  PreparedDispCall() noexcept;
  ~PreparedDispCall();
  PreparedDispCall(PreparedDispCall&& other) noexcept;
  PreparedDispCall& operator=(PreparedDispCall&& other) noexcept;
  PreparedDispCall(const PreparedDispCall&) = delete;
  PreparedDispCall& operator=(const PreparedDispCall&) = delete;

  // Prepares calls with these types; `withInstance` adds the instance as a hidden first
  // argument (a v-table call). Answers E_INVALIDARG for an unsupported calling convention
  // or missing types, DISP_E_BADVARTYPE for a type that cannot be passed, E_OUTOFMEMORY.
  HRESULT Prepare(bool withInstance, CALLCONV cc, VARTYPE vtReturn, UINT cActuals, const VARTYPE* prgvt) noexcept;
  bool IsPrepared() const noexcept;
  UINT ArgumentCount() const noexcept;

  // Makes the call, with the arguments and result as DispCallFunc takes them. Prepared
  // calls may be made from several threads at once.
  HRESULT Call(void* pvInstance, ULONG_PTR oVft, VARIANTARG** prgpvarg, VARIANT* pvargResult) const noexcept;

  // Whether the call goes through the integer registers alone (x86-64: the instance, the
  // arguments and the result each an integer or pointer, six registers at most).
  bool InRegisters() const noexcept;
  // Such a v-table call with the arguments already as their registers hold them (a 32-bit
  // value in the low half), the instance before them; `returned` gets the result register.
  // E_INVALIDARG without an instance or function; E_UNEXPECTED for any other call.
  HRESULT CallInRegisters(void* pvInstance, ULONG_PTR oVft, const uint64_t (&arguments)[5],
                          uint64_t& returned) const noexcept;

 private:
  struct Shape;
  std::unique_ptr<Shape> shape_;
};

}  // namespace qbplatform
