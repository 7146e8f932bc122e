// Play counts and ratings: one POPM frame per e-mail address.
//
// The e-mail field holds 8-bit text only, which other software reads as ISO-8859-1. An
// address is stored as its ISO-8859-1 bytes, so it reads back as the address everywhere,
// and frames are matched byte for byte on that form. Puts change the tag in memory only;
// the next save writes them.
#include <memory>
#include <optional>
#include <string>

#include "id3/field_characters.h"
#include "id3/tag_document.h"
#include "id3/value_search.h"

namespace {
constexpr DocumentFailure kUnfitAddress = DocumentFailure::Refusal("an address beyond ISO-8859-1");
constexpr DocumentFailure kMissingField = DocumentFailure::Failure("a popularimeter frame without one of its fields");
// The rating is one byte in the file; the counter holds any count a LONG gives from 0 up.
constexpr int16_t kHighestRating = 255;
constexpr DocumentFailure kUnfitRating = DocumentFailure::Refusal("a rating outside 0 to 255");
constexpr DocumentFailure kNegativeCount = DocumentFailure::Refusal("a negative play count");

bool IsPopularimeterOf(ID3_Frame& frame, const std::string& address) {
  return frame.GetID() == ID3FID_POPULARIMETER && HoldsBytes(frame, ID3FN_EMAIL, address);
}
}  // namespace

DocumentResult<uint32_t> TagDocument::PopularimeterValue(const OleString& address, ID3_FieldID id) {
  std::optional<std::string> bytes = Latin1Bytes(address);
  if (!bytes) return kUnfitAddress;
  if (ID3_Frame* frame = Next([&](ID3_Frame& f) { return IsPopularimeterOf(f, *bytes); }))
    if (ID3_Field* field = FieldOf(*frame, id)) return static_cast<uint32_t>(field->Get());
  return 0u;
}

ChangeFailure TagDocument::SetPopularimeterValue(const OleString& address, ID3_FieldID id, uint32_t value) {
  TakeStateAsRead();
  std::optional<std::string> bytes = Latin1Bytes(address);
  if (!bytes) return kUnfitAddress;
  ID3_Frame* frame = Next([&](ID3_Frame& f) { return IsPopularimeterOf(f, *bytes); });
  if (frame == nullptr) {
    auto created = std::make_unique<ID3_Frame>(ID3FID_POPULARIMETER);
    for (ID3_FieldID required : {ID3FN_EMAIL, ID3FN_RATING, ID3FN_COUNTER})
      if (FieldOf(*created, required) == nullptr) return kMissingField;
    FieldOf(*created, ID3FN_EMAIL)->Set(bytes->c_str());
    FieldOf(*created, ID3FN_RATING)->Set(0u);
    FieldOf(*created, ID3FN_COUNTER)->Set(0u);
    frame = Attach(std::move(created));
  }
  ID3_Field* field = FieldOf(*frame, id);
  if (field == nullptr) return kMissingField;
  field->Set(value);
  return std::nullopt;
}

DocumentResult<int32_t> TagDocument::PlayCount(const OleString& address) {
  DocumentResult<uint32_t> counter = PopularimeterValue(address, ID3FN_COUNTER);
  if (!counter.Succeeded()) return counter.Failure();
  return static_cast<int32_t>(counter.Get());
}

ChangeFailure TagDocument::SetPlayCount(const OleString& address, int32_t count) {
  if (count < 0) return kNegativeCount;
  return SetPopularimeterValue(address, ID3FN_COUNTER, static_cast<uint32_t>(count));
}

DocumentResult<int16_t> TagDocument::Popularity(const OleString& address) {
  DocumentResult<uint32_t> rating = PopularimeterValue(address, ID3FN_RATING);
  if (!rating.Succeeded()) return rating.Failure();
  return static_cast<int16_t>(rating.Get() & 0xFFFF);
}

ChangeFailure TagDocument::SetPopularity(const OleString& address, int16_t rating) {
  if (rating < 0 || rating > kHighestRating) return kUnfitRating;
  return SetPopularimeterValue(address, ID3FN_RATING, static_cast<uint32_t>(rating));
}
