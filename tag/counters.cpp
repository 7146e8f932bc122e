// Play counts and ratings: one POPM frame per e-mail address.
//
// The e-mail field holds 8-bit text only, which other software reads as ISO-8859-1. An
// address is stored as its ISO-8859-1 bytes, so it reads back as the address everywhere,
// and frames are matched byte for byte on that form. An address with a character above
// U+00FF (or a U+0000) has no such form and is refused with E_INVALIDARG by gets and puts
// alike. A null address is the empty one. Puts change the tag in memory only; the next
// save writes them.
#include <memory>
#include <optional>

#include "common/member_guard.h"
#include "common/text_conversion.h"
#include "id3/field_characters.h"
#include "id3/value_search.h"
#include "tag/vellum_tag.h"

namespace {

ID3_Field& RequiredField(ID3_Frame& frame, ID3_FieldID id) {
  ID3_Field* field = FieldOf(frame, id);
  if (field == nullptr) throw MemberFailure("a popularimeter frame without one of its fields");
  return *field;
}
}  // namespace

ID3_Frame* CVellumTag::FindPopularimeter(const std::string& address) {
  return m_document.Next([&](ID3_Frame& frame) {
    return frame.GetID() == ID3FID_POPULARIMETER && HoldsBytes(frame, ID3FN_EMAIL, address);
  });
}

ID3_Frame& CVellumTag::PopularimeterFor(const std::string& address) {
  if (ID3_Frame* frame = FindPopularimeter(address)) return *frame;
  auto created = std::make_unique<ID3_Frame>(ID3FID_POPULARIMETER);
  RequiredField(*created, ID3FN_EMAIL).Set(address.c_str());
  RequiredField(*created, ID3FN_RATING).Set(0u);
  RequiredField(*created, ID3FN_COUNTER).Set(0u);
  return *m_document.Attach(std::move(created));
}

// The counter as its 32-bit pattern: counts above 2^31 - 1 read as negative numbers.
STDMETHODIMP CVellumTag::get_PlayCount(BSTR EMailAddress, LONG* pVal) {
  if (pVal == nullptr) return E_POINTER;
  *pVal = 0;
  return GuardedMember(kTagReport, [&] {
    std::optional<std::string> address = Latin1Bytes(BstrText(EMailAddress));
    if (!address) return E_INVALIDARG;
    if (ID3_Frame* frame = FindPopularimeter(*address))
      if (ID3_Field* counter = FieldOf(*frame, ID3FN_COUNTER)) *pVal = static_cast<LONG>(counter->Get());
    return S_OK;
  });
}

STDMETHODIMP CVellumTag::put_PlayCount(BSTR EMailAddress, LONG newVal) {
  return GuardedMember(kTagReport, [&] {
    std::optional<std::string> address = Latin1Bytes(BstrText(EMailAddress));
    if (!address) return E_INVALIDARG;
    RequiredField(PopularimeterFor(*address), ID3FN_COUNTER).Set(static_cast<uint32_t>(newVal));
    return S_OK;
  });
}

STDMETHODIMP CVellumTag::get_Popularity(BSTR EMailAddress, SHORT* pVal) {
  if (pVal == nullptr) return E_POINTER;
  *pVal = 0;
  return GuardedMember(kTagReport, [&] {
    std::optional<std::string> address = Latin1Bytes(BstrText(EMailAddress));
    if (!address) return E_INVALIDARG;
    if (ID3_Frame* frame = FindPopularimeter(*address))
      if (ID3_Field* rating = FieldOf(*frame, ID3FN_RATING)) *pVal = static_cast<SHORT>(rating->Get() & 0xFFFF);
    return S_OK;
  });
}

// The value reaches the library sign-extended to 32 bits; the file keeps its low byte.
STDMETHODIMP CVellumTag::put_Popularity(BSTR EMailAddress, SHORT newVal) {
  return GuardedMember(kTagReport, [&] {
    std::optional<std::string> address = Latin1Bytes(BstrText(EMailAddress));
    if (!address) return E_INVALIDARG;
    RequiredField(PopularimeterFor(*address), ID3FN_RATING).Set(static_cast<uint32_t>(static_cast<int32_t>(newVal)));
    return S_OK;
  });
}
