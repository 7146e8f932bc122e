/*
 * Lets tests loop over the tag's text properties by an enum value: the switches turn it into the
 * matching COM getter, putter or name. Strings cross as std::u16string, and the BSTRs are freed
 * here, so callers own none. Track and Genre hand their getter to PropertyValue instead.
 */
#include "objects/property_support.h"

#include "objects/object_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

std::optional<std::u16string> Get(IVellumTag* tag, TextProperty property) {
  // Starts as a junk pointer, so that nullopt after S_OK means the getter itself wrote null.
  BSTR text = reinterpret_cast<BSTR>(1);
  HRESULT hr = E_FAIL;
  switch (property) {
    case TextProperty::Artist: hr = tag->get_Artist(&text); break;
    case TextProperty::Album: hr = tag->get_Album(&text); break;
    case TextProperty::Title: hr = tag->get_Title(&text); break;
    case TextProperty::Comment: hr = tag->get_Comment(&text); break;
    case TextProperty::Year: hr = tag->get_Year(&text); break;
  }
  EXPECT_EQ(hr, S_OK) << NameOf(property);
  if (FAILED(hr) || text == nullptr) return std::nullopt;
  // The stored length is used, so embedded nulls survive; an empty BSTR gives an empty string, not
  // nullopt.
  std::u16string result(text, SysStringLen(text));
  SysFreeString(text);
  return result;
}

HRESULT Put(IVellumTag* tag, TextProperty property, const std::u16string& text) {
  CComBSTR value;
  // Attach takes over the new BSTR without copying it, and the destructor frees it after the put.
  value.Attach(SysAllocStringLen(text.data(), static_cast<UINT>(text.size())));
  switch (property) {
    case TextProperty::Artist: return tag->put_Artist(value);
    case TextProperty::Album: return tag->put_Album(value);
    case TextProperty::Title: return tag->put_Title(value);
    case TextProperty::Comment: return tag->put_Comment(value);
    case TextProperty::Year: return tag->put_Year(value);
  }
  return E_FAIL;
}

const char* NameOf(TextProperty property) {
  switch (property) {
    case TextProperty::Artist: return "Artist";
    case TextProperty::Album: return "Album";
    case TextProperty::Title: return "Title";
    case TextProperty::Comment: return "Comment";
    case TextProperty::Year: return "Year";
  }
  return "?";
}

LONG Track(IVellumTag* tag) { return PropertyValue(tag, &IVellumTag::get_Track); }

LONG Genre(IVellumTag* tag) { return PropertyValue(tag, &IVellumTag::get_Genre); }
