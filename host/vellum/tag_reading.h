// Everything `vellum show` reports of a linked tag, read once through the interfaces, for
// the listing and for JSON.
#pragma once
#include <qbplatform.h>
#include <ole2.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Quenbrook_h.h"
#include "host/vellum/field_values.h"
#include "host/vellum/property_names.h"

struct PropertyReading {
  HostProperty property = HostProperty::Title;
  HRESULT status = S_OK;
  std::optional<OleString> text;  // the text properties; nullopt for no frame
  LONG number = 0;                // Track and Genre
};

// One property read through its row's member.
PropertyReading ReadProperty(IVellumTag* tag, HostProperty property);
// Its value as show prints it: the text (empty without a frame), the number, the genre
// with its name ("17 (Rock)").
std::string PropertyValueText(const PropertyReading& reading);

struct FrameReading {
  LONG position = 0;
  eID3FrameTypes id = ID3_NOFRAME;
  OleString name;
  std::vector<FieldReading> fields;
};

// The play count and rating of one popularimeter address.
struct CounterReading {
  LONG position = 0;
  HRESULT addressStatus = S_OK;
  OleString address;
  HRESULT playStatus = S_OK, ratingStatus = S_OK;
  ULONG plays = 0;
  SHORT rating = 0;
};

struct NumberReading {
  const char* name;
  HRESULT status = S_OK;
  double value = 0;
  bool isDate = false;
};

struct TagReading {
  std::vector<PropertyReading> properties;
  bool v1 = false, v2 = false, lyrics = false;
  bool countRead = false;
  LONG count = 0;
  std::vector<FrameReading> frames;
  // Set when the frames could not all be read; the frames read before stay.
  std::string framesError;
  std::vector<CounterReading> counters;
  std::vector<NumberReading> numbers;  // LastPlayed, TagCreated, PercentVolumeAdjust
};

// What a reader that prints as it reads is handed: the reading once its properties, kinds of
// tag and count are read, then each frame, which is not kept (a tag of many frames is never
// held twice over, once in the library and once in the host).
struct TagReadingSink {
  std::function<void(const TagReading&)> beforeFrames;
  std::function<void(const FrameReading&)> frame;
  bool fields = true;  // whether the frames' fields are read
};

// Reads the tag: properties, kinds of tag, frames in order with their fields, counters and
// dated values. With a sink, the frames go to it instead of into the reading.
TagReading ReadTag(IVellumTag* tag, const TagReadingSink& sink = {});

// Reads the first `count` frames again, with their fields, into `frame`: for a document that
// shows the frames after what was read after them. False when a frame could not be read.
bool ReadFramesAgain(IVellumTag* tag, LONG count, const std::function<void(const FrameReading&)>& frame);
