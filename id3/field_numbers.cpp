/*
 * Picks the refusal text for a number: a text-encoding field is judged by its ID before its size
 * is looked at, other fields by size, and a size missing from the table takes any number.
 */
#include "id3/field_numbers.h"

#include <array>

namespace {
struct SizeLimit {
  size_t size;
  uint32_t highest;
  const char* refusal;
};
constexpr std::array<SizeLimit, 3> kLimits{{
    {1, 0xFFu, "a number outside 0 to 255 for a one-byte field"},
    {2, 0xFFFFu, "a number outside 0 to 65535 for a two-byte field"},
    {3, 0xFFFFFFu, "a number outside 0 to 16777215 for a three-byte field"},
}};
constexpr uint32_t kLastEncoding = ID3TE_UTF8;
}  // namespace

const char* IntegerFieldRefusal(const ID3_Field& field, int32_t value) {
  // The cast turns -1 into 4294967295, so the upper limits also refuse negative numbers.
  const uint32_t number = static_cast<uint32_t>(value);
  if (field.GetID() == ID3FN_TEXTENC) return number > kLastEncoding ? "a text encoding outside 0 to 3" : nullptr;
  for (const SizeLimit& limit : kLimits)
    if (field.Size() == limit.size) return number > limit.highest ? limit.refusal : nullptr;
  return nullptr;
}
