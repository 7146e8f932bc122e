#include "host/vellum/show_command.h"

#include <cstdio>

#include "host/vellum/field_listing.h"
#include "host/vellum/host_text.h"
#include "host/vellum/property_names.h"
#include "host/vellum/show_counters.h"
#include "host/vellum/tag_session.h"

namespace {
const char* YesNo(VARIANT_BOOL value) { return value == VARIANT_TRUE ? "yes" : "no"; }

// The property's value as the host shows it: text without the U+FEFF that the server
// keeps at its start, genre with its name.
HRESULT PropertyText(IVellumTag* tag, HostProperty property, std::string& shown) {
  HRESULT hr = S_OK;
  if (property == HostProperty::Track || property == HostProperty::Genre) {
    LONG value = 0;
    hr = property == HostProperty::Track ? tag->get_Track(&value) : tag->get_Genre(&value);
    shown = property == HostProperty::Track ? std::to_string(value) : GenreText(value);
    return hr;
  }
  CComBSTR text;
  switch (property) {
    case HostProperty::Title: hr = tag->get_Title(&text); break;
    case HostProperty::Artist: hr = tag->get_Artist(&text); break;
    case HostProperty::Album: hr = tag->get_Album(&text); break;
    case HostProperty::Year: hr = tag->get_Year(&text); break;
    default: hr = tag->get_Comment(&text); break;
  }
  const OLECHAR* start = text.m_str;
  if (start != nullptr && start[0] == 0xFEFF) ++start;
  shown = Utf8(start);
  return hr;
}

// Prints the seven properties; false when one could not be read.
bool PrintProperties(IVellumTag* tag) {
  bool ok = true;
  for (HostProperty property : kHostProperties) {
    std::string shown;
    HRESULT hr = PropertyText(tag, property, shown);
    if (FAILED(hr)) {
      std::fprintf(stderr, "vellum: %s: %s\n", PropertyName(property), FailureText(hr).c_str());
      ok = false;
      continue;
    }
    std::printf("  %-8s %s\n", (std::string(PropertyName(property)) + ":").c_str(), shown.c_str());
  }
  return ok;
}
}  // namespace

int ShowCommand(const std::string& path) {
  TagSession session(path);
  if (!session.Ok()) {
    std::fprintf(stderr, "vellum: %s\n", session.Error().c_str());
    return 1;
  }
  IVellumTag* tag = session.Tag();
  std::printf("%s\n", path.c_str());
  bool propertiesRead = PrintProperties(tag);
  VARIANT_BOOL v1 = VARIANT_FALSE, v2 = VARIANT_FALSE, lyrics = VARIANT_FALSE;
  tag->get_HasV1Tag(&v1);
  tag->get_HasV2Tag(&v2);
  tag->get_HasLyrics(&lyrics);
  std::printf("  ID3v1: %s  ID3v2: %s  Lyrics3: %s\n", YesNo(v1), YesNo(v2), YesNo(lyrics));

  LONG count = 0;
  HRESULT hr = tag->get_Count(&count);
  if (FAILED(hr)) {
    std::fprintf(stderr, "vellum: %s: %s\n", path.c_str(), FailureText(hr).c_str());
    return 1;
  }
  std::printf("  %ld frame%s\n", static_cast<long>(count), count == 1 ? "" : "s");
  // The frames in order, through the tag's enumerator.
  CComPtr<IUnknown> unknown;
  CComPtr<IEnumVARIANT> frames;
  hr = tag->get__NewEnum(&unknown);
  if (SUCCEEDED(hr)) hr = unknown.QueryInterface(IID_IEnumVARIANT, &frames);
  if (FAILED(hr)) {
    std::fprintf(stderr, "vellum: %s: %s\n", path.c_str(), FailureText(hr).c_str());
    return 1;
  }
  for (LONG i = 0;; ++i) {
    VARIANT item;
    ULONG fetched = 0;
    hr = frames->Next(1, &item, &fetched);
    if (FAILED(hr)) {
      std::fprintf(stderr, "vellum: frame %ld: %s\n", static_cast<long>(i), FailureText(hr).c_str());
      return 1;
    }
    if (fetched == 0) break;
    CComPtr<IVellumFrame> frame;
    if (item.vt == VT_DISPATCH && item.pdispVal != nullptr)
      item.pdispVal->QueryInterface(IID_IVellumFrame, reinterpret_cast<void**>(&frame));
    if (item.vt == VT_DISPATCH && item.pdispVal != nullptr) item.pdispVal->Release();
    if (!frame) {
      std::fprintf(stderr, "vellum: frame %ld: not a frame object\n", static_cast<long>(i));
      return 1;
    }
    eID3FrameTypes id = ID3_NOFRAME;
    CComBSTR name;
    frame->get_ID(&id);
    frame->get_FrameName(&name);
    std::printf("  %3ld  %3d  %s\n", static_cast<long>(i), static_cast<int>(id), Utf8(name).c_str());
    PrintFields(frame);
  }
  ShowCounters(tag);
  return propertiesRead ? 0 : 1;
}
