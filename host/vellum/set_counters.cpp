/*
 * Turns a KEY=VALUE argument for a play count, rating, date or volume adjustment into a checked
 * CounterAssignment, and puts such an assignment into a tag. A key table drives the parse: KeyOf
 * finds the entry, whose key picks the value check and whose takesAddress tells how the argument
 * is split. Parsing touches no tag, so arguments can be checked before the first put. Applying
 * checks nothing again and relies on the ranges set here.
 */
#include "host/vellum/set_counters.h"

#include <atlbase.h>
#include <strings.h>

#include <charconv>
#include <cmath>

#include "host/vellum/host_text.h"
#include "host/vellum/ole_dates.h"

namespace {
using Key = CounterAssignment::Key;

struct KeyName {
  const char* name;
  Key key;
  bool takesAddress;
};
constexpr KeyName kKeys[] = {{"PlayCount", Key::PlayCount, true},
                             {"Popularity", Key::Popularity, true},
                             {"LastPlayed", Key::LastPlayed, false},
                             {"TagCreated", Key::TagCreated, false},
                             {"PercentVolumeAdjust", Key::PercentVolumeAdjust, false}};

// The key part of KEY[:ADDRESS]=VALUE, and its entry.
const KeyName* KeyOf(const std::string& argument) {
  // The first separator ends the key, so colons in the value do no harm:
  // "LastPlayed=2024-05-01T18:30:00" is split at its '='.
  size_t end = argument.find_first_of(":=");
  if (end == std::string::npos) return nullptr;
  std::string key = argument.substr(0, end);
  // The separator must fit the entry too: "PlayCount=5" and "LastPlayed:x=1" both find no entry.
  for (const KeyName& entry : kKeys)
    if (strcasecmp(entry.name, key.c_str()) == 0 && (argument[end] == ':') == entry.takesAddress) return &entry;
  return nullptr;
}

// Digits from start to end, or nullopt: "12x" stops before the end, while "-1", " 1" and a number
// too big for 64 bits fail in from_chars.
std::optional<unsigned long long> Whole(const std::string& text) {
  unsigned long long value = 0;
  auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size()) return std::nullopt;
  return value;
}
}  // namespace

bool IsCounterKey(const std::string& argument) { return KeyOf(argument) != nullptr; }

std::optional<CounterAssignment> ParseCounterAssignment(const std::string& argument, std::string& error) {
  const KeyName* entry = KeyOf(argument);
  size_t equals = argument.find('=');
  // An entry alone is not enough: "PlayCount:me" matches the table but has no value.
  if (entry == nullptr || equals == std::string::npos) {
    error = "'" + argument + "' is not a play count, rating or dated-value assignment";
    return std::nullopt;
  }
  CounterAssignment assignment{entry->key, {}, 0, 0};
  std::string value = argument.substr(equals + 1);
  // For such an entry KeyOf has seen the ':' ahead of any '=', so the length cannot underflow:
  // "PlayCount:me=5" has them at 9 and 12, which leaves the 2 characters "me".
  if (entry->takesAddress)
    assignment.address = argument.substr(argument.find(':') + 1, equals - argument.find(':') - 1);
  switch (entry->key) {
    case Key::PlayCount: {
      std::optional<unsigned long long> count = Whole(value);
      // The server refuses a negative count, so the LONG's range is the count's.
      if (!count || *count > 0x7FFFFFFFull) {
        error = "PlayCount '" + value + "' is not a number from 0 to 2147483647";
        return std::nullopt;
      }
      assignment.number = static_cast<LONG>(*count);
      break;
    }
    case Key::Popularity: {
      std::optional<unsigned long long> rating = Whole(value);
      if (!rating || *rating > 255) {
        error = "Popularity '" + value + "' is not a number from 0 to 255";
        return std::nullopt;
      }
      assignment.number = static_cast<LONG>(*rating);
      break;
    }
    case Key::PercentVolumeAdjust: {
      auto result = std::from_chars(value.data(), value.data() + value.size(), assignment.value);
      // from_chars also reads "inf" and "nan", hence the test for a finite value.
      if (value.empty() || result.ec != std::errc() || result.ptr != value.data() + value.size() ||
          !std::isfinite(assignment.value)) {
        error = "PercentVolumeAdjust '" + value + "' is not a number";
        return std::nullopt;
      }
      break;
    }
    default: {
      std::optional<DATE> date = ParseDate(value);
      if (!date) {
        error = std::string(entry->name) + " '" + value + "' is neither an ISO 8601 date-time nor a day count";
        return std::nullopt;
      }
      assignment.value = *date;
    }
  }
  return assignment;
}

HRESULT ApplyCounterAssignment(IVellumTag* tag, const CounterAssignment& assignment) {
  switch (assignment.key) {
    case Key::PlayCount:
    case Key::Popularity: {
      CComBSTR address(Utf16(assignment.address).c_str());
      // A null BSTR conventionally reads as an empty string, so a failed allocation must end here
      // and not put the number under an empty address.
      if (!address) return E_OUTOFMEMORY;
      if (assignment.key == Key::PlayCount) return tag->put_PlayCount(address, assignment.number);
      return tag->put_Popularity(address, static_cast<SHORT>(assignment.number));
    }
    case Key::LastPlayed: return tag->put_LastPlayed(assignment.value);
    case Key::TagCreated: return tag->put_TagCreated(assignment.value);
    default: return tag->put_PercentVolumeAdjust(assignment.value);
  }
}
