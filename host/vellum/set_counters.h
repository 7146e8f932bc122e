// The play count, rating and dated-value keys of `vellum set`:
//   PlayCount:ADDRESS=N  Popularity:ADDRESS=N  LastPlayed=DATE  TagCreated=DATE
//   PercentVolumeAdjust=NUMBER
// DATE is an ISO 8601 date-time ("2024-05-01T18:30:00") or a day count ("45413.77").
#pragma once
#include <ole2.h>

#include <optional>
#include <string>

#include "Quenbrook_h.h"

struct CounterAssignment {
  enum class Key { PlayCount, Popularity, LastPlayed, TagCreated, PercentVolumeAdjust } key;
  std::string address;  // UTF-8, PlayCount and Popularity
  LONG number = 0;      // PlayCount 0..4294967295 as its 32-bit pattern, Popularity 0..255
  double value = 0;     // the others
};

// Whether `argument` (KEY=VALUE) has one of these keys (ignoring case).
bool IsCounterKey(const std::string& argument);
// The assignment, or nullopt with `error` saying what is wrong with its value.
std::optional<CounterAssignment> ParseCounterAssignment(const std::string& argument, std::string& error);
// Puts the value into the tag (memory only; the caller saves with SaveV2Tag).
HRESULT ApplyCounterAssignment(IVellumTag* tag, const CounterAssignment& assignment);
