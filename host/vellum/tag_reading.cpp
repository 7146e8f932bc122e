/*
 * Turns a linked tag object into plain structs that can be printed after the calls are over.
 * ReadTag takes the properties, the kinds of tag and the count, offers that much to the sink, then
 * has the frames walked and reads the remaining numbers last. WalkFrames is the single loop over
 * the enumerator, and its callback decides whether a frame is kept, passed on or also yields a
 * counter. Failures are stored as data: properties, counters and numbers carry their own status,
 * while a failed count or walk ends the reading with framesError set.
 */
#include "host/vellum/tag_reading.h"

#include <qbplatform.h>
#include <atlbase.h>

#include <limits>

#include "host/vellum/host_text.h"
#include "host/vellum/tag_session.h"

PropertyReading ReadProperty(IVellumTag* tag, HostProperty property) {
  const PropertyRow& row = RowOf(property);
  PropertyReading reading;
  reading.property = property;
  if (row.kind != PropertyKind::Text) {
    reading.status = (tag->*row.getNumber)(&reading.number);
    return reading;
  }
  CComBSTR text;
  reading.status = (tag->*row.getText)(&text);
  // A non-null but empty string still sets text, so a present empty value stays distinct from
  // nullopt.
  if (text.m_str != nullptr) reading.text = ShownText(text);
  return reading;
}

std::string PropertyValueText(const PropertyReading& reading) {
  switch (RowOf(reading.property).kind) {
    case PropertyKind::Number: return std::to_string(reading.number);
    case PropertyKind::Genre: return GenreText(reading.number);
    case PropertyKind::Text: break;
  }
  return reading.text ? Utf8(reading.text->c_str()) : std::string();
}

namespace {
bool IsTrue(VARIANT_BOOL value) { return value == VARIANT_TRUE; }

// The play count and rating stored for the address of a popularimeter frame.
CounterReading ReadCounter(IVellumTag* tag, IVellumFrame* frame, LONG position) {
  CounterReading reading;
  reading.position = position;
  CComPtr<IVellumField> field;
  CComBSTR address;
  reading.addressStatus = frame->get_Field(ID3_FIELD_EMAIL, &field);
  // Success with a null field pointer becomes a failure here, because the next line dereferences
  // it.
  if (SUCCEEDED(reading.addressStatus) && !field) reading.addressStatus = E_FAIL;
  if (SUCCEEDED(reading.addressStatus)) reading.addressStatus = field->get_Text(1, &address);
  if (FAILED(reading.addressStatus)) return reading;
  reading.address = address.m_str ? OleString(address.m_str) : OleString();
  LONG plays = 0;
  reading.playStatus = tag->get_PlayCount(address, &plays);
  // The signed result is turned back into the unsigned counter: 3000000000 arrives as -1294967296
  // and is shown as 3000000000 again.
  reading.plays = static_cast<ULONG>(plays);
  reading.ratingStatus = tag->get_Popularity(address, &reading.rating);
  return reading;
}

// The frames in order, through the tag's enumerator, each handed to `each` with its object,
// up to `limit` of them; with `fields`, their fields read as well. Why a frame could not be
// read, or empty.
std::string WalkFrames(IVellumTag* tag, LONG limit, bool fields,
                       const std::function<void(IVellumFrame*, FrameReading&)>& each) {
  CComPtr<IUnknown> unknown;
  CComPtr<IEnumVARIANT> frames;
  HRESULT hr = tag->get__NewEnum(&unknown);
  if (SUCCEEDED(hr)) hr = unknown.QueryInterface(IID_IEnumVARIANT, &frames);
  if (FAILED(hr)) return FailureText(hr);
  for (LONG i = 0; i < limit; ++i) {
    VARIANT item;
    ULONG fetched = 0;
    hr = frames->Next(1, &item, &fetched);
    if (FAILED(hr)) return "frame " + std::to_string(i) + ": " + FailureText(hr);
    // The normal end of the walk, so a tag with fewer frames than the limit is no error.
    if (fetched == 0) return {};
    CComPtr<IVellumFrame> frame;
    if (item.vt == VT_DISPATCH && item.pdispVal != nullptr) {
      // The query takes its own reference, so the one that came with the item is released right
      // after, whether or not the query succeeded.
      item.pdispVal->QueryInterface(IID_IVellumFrame, reinterpret_cast<void**>(&frame));
      item.pdispVal->Release();
    }
    if (!frame) return "frame " + std::to_string(i) + ": not a frame object";
    FrameReading shown;
    shown.position = i;
    CComBSTR name;
    frame->get_ID(&shown.id);
    frame->get_FrameName(&name);
    shown.name = name.m_str ? OleString(name.m_str) : OleString();
    if (fields) shown.fields = ReadFields(frame, shown.id);
    each(frame, shown);
  }
  return {};
}

void ReadFrames(IVellumTag* tag, TagReading& reading, const TagReadingSink& sink) {
  auto each = [&](IVellumFrame* frame, FrameReading& shown) {
    // The counter is read while the frame object is at hand; the callback's frame pointer is not
    // kept after it returns.
    if (shown.id == ID3_POPULARIMETER) reading.counters.push_back(ReadCounter(tag, frame, shown.position));
    if (sink.frame)
      sink.frame(shown);
    else
      reading.frames.push_back(std::move(shown));
  };
  reading.framesError = WalkFrames(tag, std::numeric_limits<LONG>::max(), sink.fields, each);
}
}  // namespace

TagReading ReadTag(IVellumTag* tag, const TagReadingSink& sink) {
  TagReading reading;
  for (const PropertyRow& row : kHostProperties) reading.properties.push_back(ReadProperty(tag, row.property));
  VARIANT_BOOL v1 = VARIANT_FALSE, v2 = VARIANT_FALSE, lyrics = VARIANT_FALSE;
  tag->get_HasV1Tag(&v1);
  tag->get_HasV2Tag(&v2);
  tag->get_HasLyrics(&lyrics);
  reading.v1 = IsTrue(v1);
  reading.v2 = IsTrue(v2);
  reading.lyrics = IsTrue(lyrics);
  HRESULT hr = tag->get_Count(&reading.count);
  reading.countRead = SUCCEEDED(hr);
  // Called even when the count failed; countRead tells the sink which it was.
  if (sink.beforeFrames) sink.beforeFrames(reading);
  if (FAILED(hr)) {
    reading.framesError = FailureText(hr);
    return reading;
  }
  ReadFrames(tag, reading, sink);
  if (!reading.framesError.empty()) return reading;
  DATE lastPlayed = 0, tagCreated = 0;
  DOUBLE volume = 0;
  // Braces evaluate left to right, so the getter fills lastPlayed before the next element copies
  // it. The same holds for the two lines below.
  reading.numbers.push_back({"LastPlayed", tag->get_LastPlayed(&lastPlayed), lastPlayed, true});
  reading.numbers.push_back({"TagCreated", tag->get_TagCreated(&tagCreated), tagCreated, true});
  reading.numbers.push_back({"PercentVolumeAdjust", tag->get_PercentVolumeAdjust(&volume), volume, false});
  return reading;
}

// True does not promise that count frames were delivered: a tag that ends earlier also gives true.
bool ReadFramesAgain(IVellumTag* tag, LONG count, const std::function<void(const FrameReading&)>& frame) {
  if (count <= 0) return true;
  return WalkFrames(tag, count, true, [&](IVellumFrame*, FrameReading& shown) { frame(shown); }).empty();
}
