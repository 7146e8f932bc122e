// The descriptions handed out by a type info: each with the storage its pointers point into,
// alive until the matching Release... call.
#pragma once
#include "type_lib_data.h"

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace quenbrook::typelib {

class DescriptionStorage {
 public:
  DescriptionStorage() = default;
  DescriptionStorage(const DescriptionStorage&) = delete;
  DescriptionStorage& operator=(const DescriptionStorage&) = delete;
  ~DescriptionStorage();

  // Fills `out` with `type`; nested types live in this storage.
  void Fill(const TypeDescData& type, TYPEDESC& out);
  // A VARIANT holding `value`, owned by this storage.
  VARIANT* Value(const ValueData& value);
  PARAMDESCEX* Default(const ValueData& value);
  ELEMDESC* Params(size_t count);
  // Copies of what another type info described: its reference handles go through `href`.
  void Copy(const TYPEDESC& from, TYPEDESC& out, const std::function<HREFTYPE(HREFTYPE)>& href, int depth = 0);
  PARAMDESCEX* CopyDefault(const VARIANT& value);

 private:
  ARRAYDESC* Array(size_t dims);

  std::deque<TYPEDESC> types_;
  std::vector<std::unique_ptr<std::byte[]>> arrays_;
  std::deque<VARIANT> values_;
  std::deque<PARAMDESCEX> defaults_;
  std::vector<std::unique_ptr<ELEMDESC[]>> params_;
};

}  // namespace quenbrook::typelib
