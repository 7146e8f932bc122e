// The tag properties the host shows and sets, one row each (a new property is a row here),
// and the host's reading of their values.
#pragma once
#include <ole2.h>

#include <optional>
#include <string>

#include "Quenbrook_h.h"

enum class HostProperty { Title, Artist, Album, Year, Comment, Track, Genre };

// How a property's value is read, given and shown: text, a number, or a genre (a number
// that is shown with its name and may be given by name).
enum class PropertyKind { Text, Number, Genre };

struct PropertyRow {
  HostProperty property;
  const char* name;  // the key of set, and the name in show, its JSON and messages
  PropertyKind kind;
  // Its members of the interface: the text ones for Text, the number ones otherwise.
  HRESULT (STDMETHODCALLTYPE IVellumTag::*getText)(BSTR*);
  HRESULT (STDMETHODCALLTYPE IVellumTag::*putText)(BSTR);
  HRESULT (STDMETHODCALLTYPE IVellumTag::*getNumber)(LONG*);
  HRESULT (STDMETHODCALLTYPE IVellumTag::*putNumber)(LONG);
  // The frame it reads and replaces, which set fills with several values of it given
  // again (ID3_NOFRAME: it holds one value).
  eID3FrameTypes frame;
};

// Every property, in the order show lists them.
inline constexpr PropertyRow kHostProperties[] = {
    {HostProperty::Title, "Title", PropertyKind::Text, &IVellumTag::get_Title, &IVellumTag::put_Title, nullptr, nullptr,
     ID3_TITLE},
    {HostProperty::Artist, "Artist", PropertyKind::Text, &IVellumTag::get_Artist, &IVellumTag::put_Artist, nullptr,
     nullptr, ID3_LEADARTIST},
    {HostProperty::Album, "Album", PropertyKind::Text, &IVellumTag::get_Album, &IVellumTag::put_Album, nullptr, nullptr,
     ID3_ALBUM},
    {HostProperty::Year, "Year", PropertyKind::Text, &IVellumTag::get_Year, &IVellumTag::put_Year, nullptr, nullptr,
     ID3_NOFRAME},
    {HostProperty::Comment, "Comment", PropertyKind::Text, &IVellumTag::get_Comment, &IVellumTag::put_Comment, nullptr,
     nullptr, ID3_NOFRAME},
    {HostProperty::Track, "Track", PropertyKind::Number, nullptr, nullptr, &IVellumTag::get_Track,
     &IVellumTag::put_Track, ID3_NOFRAME},
    {HostProperty::Genre, "Genre", PropertyKind::Genre, nullptr, nullptr, &IVellumTag::get_Genre,
     &IVellumTag::put_Genre, ID3_NOFRAME},
};

const PropertyRow& RowOf(HostProperty property);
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
