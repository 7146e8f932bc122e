// VARIANTs that free what they hold: one value, and the arguments of an Invoke.
#pragma once
#include <oleauto.h>

#include <cstddef>
#include <vector>

struct OwnedVariant {
  OwnedVariant() { VariantInit(&v); }
  ~OwnedVariant() { VariantClear(&v); }
  OwnedVariant(const OwnedVariant&) = delete;
  OwnedVariant& operator=(const OwnedVariant&) = delete;
  // Hands the value over to `out` (uninitialised or cleared), leaving this one empty.
  void MoveTo(VARIANT& out) {
    out = v;
    VariantInit(&v);
  }
  VARIANT v;
};

// The arguments of one Invoke in the order a caller names them, a put's value after them.
// DISPPARAMS wants them side by side and last first, the put's value at 0 and named
// DISPID_PROPERTYPUT: that reversal is kept here alone.
class DispatchArguments {
 public:
  DispatchArguments(size_t count, bool put) : m_items(count + (put ? 1 : 0)), m_put(put) {
    for (VARIANT& item : m_items) VariantInit(&item);
  }
  ~DispatchArguments() {
    for (VARIANT& item : m_items) VariantClear(&item);
  }
  DispatchArguments(const DispatchArguments&) = delete;
  DispatchArguments& operator=(const DispatchArguments&) = delete;

  // The argument at `position` (from 0, as the caller names them).
  VARIANT& Argument(size_t position) { return m_items[m_items.size() - 1 - position]; }
  // The value a put assigns.
  VARIANT& Assigned() { return m_items[0]; }
  bool IsPut() const { return m_put; }
  // Every VARIANT passed, the put's value included.
  size_t Size() const { return m_items.size(); }
  DISPPARAMS Parameters() {
    return DISPPARAMS{m_items.empty() ? nullptr : m_items.data(), m_put ? &m_named : nullptr,
                      static_cast<UINT>(m_items.size()), m_put ? 1u : 0u};
  }

 private:
  std::vector<VARIANT> m_items;
  bool m_put;
  DISPID m_named = DISPID_PROPERTYPUT;
};
