#include "host/vellum/set_command.h"

#include <cstdio>
#include <optional>

#include "host/vellum/host_text.h"
#include "host/vellum/property_names.h"
#include "host/vellum/set_counters.h"
#include "host/vellum/tag_session.h"

namespace {
struct Assignment {
  HostProperty property;
  std::string text{};  // as given, for the text properties
  LONG number = 0;   // Track and Genre
  // Play counts, ratings and dated values (host/vellum/set_counters.h), with their key.
  std::optional<CounterAssignment> counter{};
  std::string counterKey{};
};

// The assignment `argument` stands for, or a message saying what is wrong with it.
std::optional<Assignment> ParseAssignment(const std::string& argument, std::string& error) {
  size_t equals = argument.find('=');
  if (equals == std::string::npos) {
    error = "'" + argument + "' is not KEY=VALUE";
    return std::nullopt;
  }
  std::string key = argument.substr(0, equals);
  if (IsCounterKey(argument)) {
    std::optional<CounterAssignment> counter = ParseCounterAssignment(argument, error);
    if (!counter) return std::nullopt;
    Assignment assignment{HostProperty::Title};
    assignment.counter = counter;
    assignment.counterKey = key;
    return assignment;
  }
  std::optional<HostProperty> property = PropertyNamed(key);
  if (!property) {
    error = "unknown key '" + key + "' (Title, Artist, Album, Year, Comment, Track, Genre, "
            "PlayCount:ADDRESS, Popularity:ADDRESS, LastPlayed, TagCreated, PercentVolumeAdjust)";
    return std::nullopt;
  }
  Assignment assignment{*property, argument.substr(equals + 1)};
  if (*property == HostProperty::Track) {
    std::optional<LONG> track = ParseTrack(assignment.text);
    if (!track) {
      error = "Track '" + assignment.text + "' is not a number from 0 to 2147483647";
      return std::nullopt;
    }
    assignment.number = *track;
  } else if (*property == HostProperty::Genre) {
    std::optional<LONG> genre = ParseGenre(assignment.text);
    if (!genre) {
      error = "Genre '" + assignment.text + "' is neither a number from 0 to 147 nor a genre name";
      return std::nullopt;
    }
    assignment.number = *genre;
  }
  return assignment;
}

HRESULT Apply(IVellumTag* tag, const Assignment& assignment) {
  if (assignment.counter) return ApplyCounterAssignment(tag, *assignment.counter);
  if (assignment.property == HostProperty::Track) return tag->put_Track(assignment.number);
  if (assignment.property == HostProperty::Genre) return tag->put_Genre(assignment.number);
  std::u16string wide = Utf16(assignment.text);
  CComBSTR text(wide.c_str());
  if (!text) return E_OUTOFMEMORY;
  switch (assignment.property) {
    case HostProperty::Title: return tag->put_Title(text);
    case HostProperty::Artist: return tag->put_Artist(text);
    case HostProperty::Album: return tag->put_Album(text);
    case HostProperty::Year: return tag->put_Year(text);
    default: return tag->put_Comment(text);
  }
}
}  // namespace

int SetCommand(const std::string& path, const std::vector<std::string>& arguments) {
  std::vector<Assignment> assignments;
  for (const std::string& argument : arguments) {
    std::string error;
    std::optional<Assignment> assignment = ParseAssignment(argument, error);
    if (!assignment) {
      std::fprintf(stderr, "vellum: %s; nothing was changed\n", error.c_str());
      return 2;
    }
    assignments.push_back(*assignment);
  }
  TagSession session(path);
  if (!session.Ok()) {
    std::fprintf(stderr, "vellum: %s; nothing was changed\n", session.Error().c_str());
    return 1;
  }
  for (const Assignment& assignment : assignments) {
    HRESULT hr = Apply(session.Tag(), assignment);
    if (FAILED(hr)) {
      const char* name = assignment.counter ? assignment.counterKey.c_str() : PropertyName(assignment.property);
      std::fprintf(stderr, "vellum: %s: setting %s failed: %s\n", path.c_str(), name, FailureText(hr).c_str());
      return 1;
    }
  }
  HRESULT hr = session.Tag()->SaveV2Tag();
  if (FAILED(hr)) {
    std::fprintf(stderr, "vellum: %s: saving the ID3v2 tag failed: %s\n", path.c_str(), FailureText(hr).c_str());
    return 1;
  }
  return 0;
}
