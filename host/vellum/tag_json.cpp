/*
 * Builds the JSON values for one file from readings already taken, without touching the tag
 * object. TagJsonWithoutFrames gives the document with its tags, versions, properties, counters
 * and dated values; FrameJson gives one frame with its fields, so a caller can write frames one at
 * a time. The ordered JSON type keeps members in the order they are added. Values that could not
 * be read mostly appear as null, which keeps their keys in the document.
 */
#include "host/vellum/tag_json.h"

#include <qbplatform.h>

#include "host/vellum/field_names.h"
#include "host/vellum/frame_keys.h"
#include "host/vellum/host_text.h"
#include "host/vellum/json_text.h"
#include "host/vellum/ole_dates.h"
#include "host/vellum/tag_versions.h"

namespace {
using json = nlohmann::ordered_json;

json FieldJson(const FieldReading& field, bool withData) {
  json value = {{"field", field.id}, {"name", FieldName(field.id)}};
  switch (field.kind) {
    case FieldKind::Number: {
      value["kind"] = "number";
      value["value"] = field.number;
      const std::string meaning = NumberMeaning(field.id, field.number);
      if (!meaning.empty()) value["meaning"] = meaning;
      break;
    }
    case FieldKind::Binary:
      value["kind"] = "binary";
      // Merges the members JsonBinary returns into this object, beside "field", "name" and "kind".
      value.update(JsonBinary(field.data, withData));
      break;
    case FieldKind::Text: {
      value["kind"] = "text";
      json items = json::array();
      for (const OleString& text : field.texts) items.push_back(JsonText(text));
      value["value"] = std::move(items);
      break;
    }
  }
  return value;
}

json PropertiesJson(const TagReading& reading) {
  json properties = json::object();
  for (const PropertyReading& property : reading.properties) {
    // operator[] adds the member as null, so a property that fails or has no text keeps its key.
    // Use the reference before adding another member: ordered_json stores members in a vector, and
    // growth can move them.
    json& value = properties[PropertyName(property.property)];
    if (FAILED(property.status)) continue;  // null: it could not be read
    if (RowOf(property.property).kind != PropertyKind::Text)
      value = property.number;
    else if (property.text)
      value = JsonText(*property.text);
  }
  return properties;
}
}  // namespace

namespace {
// The version of each kind of tag the tag object reports, where the file shows one.
json VersionsJson(const std::string& path, const TagReading& reading) {
  const TagVersions versions = ReadTagVersions(path);
  // Null stands both for an absent tag and for one whose version is unknown; the booleans under
  // "tags" tell the two apart.
  auto version = [](bool present, const std::string& name) { return present && !name.empty() ? json(name) : json(); };
  return {{"ID3v1", version(reading.v1, versions.v1)},
          {"ID3v2", version(reading.v2, versions.v2)},
          {"Lyrics3", version(reading.lyrics, versions.lyrics)}};
}
}  // namespace

json TagJsonWithoutFrames(const std::string& path, const TagReading& reading) {
  json document = {{"file", JsonFileName(path)},
                   {"tags", {{"ID3v1", reading.v1}, {"ID3v2", reading.v2}, {"Lyrics3", reading.lyrics}}},
                   {"versions", VersionsJson(path, reading)},
                   {"properties", PropertiesJson(reading)}};
  json counters = json::array();
  for (const CounterReading& counter : reading.counters) {
    // Without an address the entry could not be matched to anyone, so the counter is left out; a
    // failed count or rating further down becomes null instead.
    if (FAILED(counter.addressStatus)) continue;
    json entry = {{"position", counter.position}, {"address", JsonText(counter.address)}};
    entry["play_count"] = SUCCEEDED(counter.playStatus) ? json(counter.plays) : json();
    entry["rating"] = SUCCEEDED(counter.ratingStatus) ? json(counter.rating) : json();
    counters.push_back(std::move(entry));
  }
  document["counters"] = std::move(counters);
  for (const NumberReading& number : reading.numbers) {
    // The number's name becomes a top-level key, null if the read failed. Plain numbers are stored
    // directly, dates as an object.
    json& value = document[number.name];
    if (FAILED(number.status)) continue;
    if (!number.isDate) {
      value = number.value;
      continue;
    }
    // Zero means no date is set, so it gives {"value":0.0,"date":null}; a value without a calendar
    // date has a null date as well.
    std::optional<std::string> date = number.value == 0 ? std::nullopt : DateText(number.value);
    value = {{"value", number.value}, {"date", date ? json(*date) : json()}};
  }
  return document;
}

// The frame's ID appears twice, as its four characters under "id" and as the numeric value under
// "number". A frame for which KeyOfReading returns nothing has a null "key".
json FrameJson(const FrameReading& frame, bool withData) {
  json fields = json::array();
  for (const FieldReading& field : frame.fields) fields.push_back(FieldJson(field, withData));
  return {{"position", frame.position},
          {"id", FourCharacterId(frame.id)},
          {"number", static_cast<int>(frame.id)},
          {"name", JsonText(frame.name)},
          {"key", KeyOfReading(frame).empty() ? json() : json(KeyOfReading(frame))},
          {"fields", std::move(fields)}};
}
