// The tag properties the host shows and sets, and the host's reading of their values.
#pragma once
#include <ole2.h>

#include <optional>
#include <string>

#include "Quenbrook_h.h"

enum class HostProperty { Title, Artist, Album, Year, Comment, Track, Genre };

inline constexpr HostProperty kHostProperties[] = {HostProperty::Title, HostProperty::Artist, HostProperty::Album,
                                                   HostProperty::Year,  HostProperty::Comment, HostProperty::Track,
                                                   HostProperty::Genre};

const char* PropertyName(HostProperty property);
// The property a key names, ignoring case.
std::optional<HostProperty> PropertyNamed(const std::string& key);

// A track number: decimal digits, 0..2147483647.
std::optional<LONG> ParseTrack(const std::string& text);
// A genre: its number 0..255, or a name of the genre table (ignoring case and trailing
// spaces).
std::optional<LONG> ParseGenre(const std::string& text);
// "17 (Rock)", "255 (none)", "-1 (unknown)", "200".
std::string GenreText(LONG genre);
// The genre's name without trailing spaces ("Rock"); empty for a number without one.
std::string GenreNameText(LONG genre);
