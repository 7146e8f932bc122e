// VARIANTs that free what they hold: one value, and the argument array of an Invoke.
#pragma once
#include <oleauto.h>

#include <cstddef>
#include <vector>

struct OwnedVariant {
  OwnedVariant() { VariantInit(&v); }
  ~OwnedVariant() { VariantClear(&v); }
  OwnedVariant(const OwnedVariant&) = delete;
  OwnedVariant& operator=(const OwnedVariant&) = delete;
  VARIANT v;
};

// DISPPARAMS wants the arguments side by side in one array.
class VariantArray {
 public:
  explicit VariantArray(size_t count) : items_(count) {
    for (VARIANT& item : items_) VariantInit(&item);
  }
  ~VariantArray() {
    for (VARIANT& item : items_) VariantClear(&item);
  }
  VariantArray(const VariantArray&) = delete;
  VariantArray& operator=(const VariantArray&) = delete;
  VARIANT& operator[](size_t i) { return items_[i]; }
  VARIANT* data() { return items_.empty() ? nullptr : items_.data(); }
  size_t size() const { return items_.size(); }

 private:
  std::vector<VARIANT> items_;
};
