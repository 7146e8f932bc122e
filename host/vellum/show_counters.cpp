/*
 * Prints play counts, ratings and dated values by asking the tag object directly. ShowCounters
 * first walks the frames for popularimeters, then fetches three values that belong to the tag as a
 * whole. The address found in a frame is the key under which the tag is asked for play count and
 * rating. A value that fails is printed as its failure text and the rest goes on.
 */
#include "host/vellum/show_counters.h"

#include <atlbase.h>

#include <cstdio>
#include <optional>

#include "host/vellum/host_text.h"
#include "host/vellum/ole_dates.h"
#include "host/vellum/tag_session.h"

namespace {
// The address of a POPM frame, read through its e-mail field.
std::optional<CComBSTR> AddressOf(IVellumFrame* frame, HRESULT& status) {
  CComPtr<IVellumField> field;
  status = frame->get_Field(ID3_FIELD_EMAIL, &field);
  if (FAILED(status) || !field) return std::nullopt;
  CComBSTR address;
  status = field->get_Text(1, &address);
  if (FAILED(status)) return std::nullopt;
  return address;
}

void ShowPopularimeters(IVellumTag* tag) {
  LONG count = 0;
  if (FAILED(tag->get_Count(&count))) return;
  for (LONG i = 0; i < count; ++i) {
    CComPtr<IVellumFrame> frame;
    eID3FrameTypes id = ID3_NOFRAME;
    // A frame that cannot be fetched or identified is passed over like one of another type. It
    // still counts in i, so the printed positions stay those of the tag.
    if (FAILED(tag->get_Item(i, &frame)) || !frame || FAILED(frame->get_ID(&id)) || id != ID3_POPULARIMETER) continue;
    HRESULT status = S_OK;
    std::optional<CComBSTR> address = AddressOf(frame, status);
    if (!address) {
      std::printf("  play count of frame %ld: address not readable (%s)\n", static_cast<long>(i),
                  FailureText(status).c_str());
      continue;
    }
    LONG plays = 0;
    SHORT rating = 0;
    HRESULT playStatus = tag->get_PlayCount(*address, &plays);
    HRESULT ratingStatus = tag->get_Popularity(*address, &rating);
    std::printf("  play count <%s>: ", Utf8(*address).c_str());
    // The play count arrives in a signed LONG. Going through ULONG first keeps the widening from
    // extending the sign: -1 prints as 4294967295, not as a 64-bit number.
    if (FAILED(playStatus))
      std::printf("%s", FailureText(playStatus).c_str());
    else
      std::printf("%lu", static_cast<unsigned long>(static_cast<ULONG>(plays)));
    if (FAILED(ratingStatus))
      std::printf("  rating: %s\n", FailureText(ratingStatus).c_str());
    else
      std::printf("  rating: %d\n", static_cast<int>(rating));
  }
}

void ShowDate(const char* name, HRESULT status, DATE value) {
  if (FAILED(status)) {
    std::printf("  %s: %s\n", name, FailureText(status).c_str());
    return;
  }
  std::optional<std::string> text = DateText(value);
  std::printf("  %s: %.7f (%s)\n", name, value, value == 0 ? "not set" : text ? text->c_str() : "no calendar date");
}
}  // namespace

void ShowCounters(IVellumTag* tag) {
  ShowPopularimeters(tag);
  DATE lastPlayed = 0, tagCreated = 0;
  DOUBLE volume = 0;
  // The call stands in its own statement because the order in which function arguments are
  // evaluated is not fixed: nested in ShowDate, lastPlayed could be copied before it was filled.
  // Printing at once also lets FailureText find this call's error record before the next call can
  // replace it.
  HRESULT lastPlayedStatus = tag->get_LastPlayed(&lastPlayed);
  ShowDate("LastPlayed", lastPlayedStatus, lastPlayed);
  HRESULT tagCreatedStatus = tag->get_TagCreated(&tagCreated);
  ShowDate("TagCreated", tagCreatedStatus, tagCreated);
  HRESULT status = tag->get_PercentVolumeAdjust(&volume);
  if (FAILED(status))
    std::printf("  PercentVolumeAdjust: %s\n", FailureText(status).c_str());
  else
    std::printf("  PercentVolumeAdjust: %.7f\n", volume);
}
