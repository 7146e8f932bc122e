// Artist, Album, Title, Comment and Year: each reads the text of the frame the tag's
// search finds and replaces that frame on a put (see SetFrameText), writing the linked
// file at once. A get answers the text as the frame holds it, a leading U+FEFF included.
#include <array>

#include "common/member_guard.h"
#include "tag/vellum_tag.h"

namespace {
constexpr ID3_FrameID kTitle[] = {ID3FID_TITLE};
constexpr ID3_FrameID kAlbum[] = {ID3FID_ALBUM};
constexpr ID3_FrameID kYear[] = {ID3FID_YEAR};
// The artist is whichever of the performer and composer frames first gives a text.
constexpr ID3_FrameID kArtist[] = {ID3FID_LEADARTIST, ID3FID_BAND, ID3FID_CONDUCTOR, ID3FID_COMPOSER};
// Successive comment searches go round the comment frames: the first of them (looking at
// no more than 11) that gives a text is the comment.
constexpr std::array<ID3_FrameID, 11> kComment = [] {
  std::array<ID3_FrameID, 11> searches{};
  searches.fill(ID3FID_COMMENT);
  return searches;
}();
}  // namespace

STDMETHODIMP CVellumTag::get_Artist(BSTR* pVal) {
  if (pVal == nullptr) return E_POINTER;
  *pVal = nullptr;
  return FirstFrameText(kArtist, pVal);
}

// The put writes into the first of the performer frames the tag holds, else into its
// composer frame, else into a new lead performer frame; each test is a search.
STDMETHODIMP CVellumTag::put_Artist(BSTR newVal) {
  return GuardedMember(kTagReport, [&] {
    ID3_FrameID chosen = ID3FID_LEADARTIST;
    auto present = [this](ID3_FrameID id) { return m_document.NextWithId(id) != nullptr; };
    if (present(ID3FID_LEADARTIST))
      chosen = ID3FID_LEADARTIST;
    else if (present(ID3FID_BAND))
      chosen = ID3FID_BAND;
    else if (present(ID3FID_CONDUCTOR))
      chosen = ID3FID_CONDUCTOR;
    else if (present(ID3FID_COMPOSER))
      chosen = ID3FID_COMPOSER;
    return SetFrameText(chosen, newVal);
  });
}

STDMETHODIMP CVellumTag::get_Album(BSTR* pVal) {
  if (pVal == nullptr) return E_POINTER;
  *pVal = nullptr;
  return FirstFrameText(kAlbum, pVal);
}

STDMETHODIMP CVellumTag::put_Album(BSTR newVal) { return SetFrameText(ID3FID_ALBUM, newVal); }

STDMETHODIMP CVellumTag::get_Title(BSTR* pVal) {
  if (pVal == nullptr) return E_POINTER;
  *pVal = nullptr;
  return FirstFrameText(kTitle, pVal);
}

STDMETHODIMP CVellumTag::put_Title(BSTR newVal) { return SetFrameText(ID3FID_TITLE, newVal); }

STDMETHODIMP CVellumTag::get_Comment(BSTR* pVal) {
  if (pVal == nullptr) return E_POINTER;
  *pVal = nullptr;
  return FirstFrameText(kComment, pVal);
}

STDMETHODIMP CVellumTag::put_Comment(BSTR newVal) { return SetFrameText(ID3FID_COMMENT, newVal); }

STDMETHODIMP CVellumTag::get_Year(BSTR* pVal) {
  if (pVal == nullptr) return E_POINTER;
  *pVal = nullptr;
  return FirstFrameText(kYear, pVal);
}

STDMETHODIMP CVellumTag::put_Year(BSTR newVal) { return SetFrameText(ID3FID_YEAR, newVal); }
