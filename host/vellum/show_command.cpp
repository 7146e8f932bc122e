#include "host/vellum/show_command.h"

#include <cstdio>

#include "host/vellum/host_text.h"
#include "host/vellum/tag_session.h"

namespace {
const char* YesNo(VARIANT_BOOL value) { return value == VARIANT_TRUE ? "yes" : "no"; }
}  // namespace

int ShowCommand(const std::string& path) {
  TagSession session(path);
  if (!session.Ok()) {
    std::fprintf(stderr, "vellum: %s\n", session.Error().c_str());
    return 1;
  }
  IVellumTag* tag = session.Tag();
  VARIANT_BOOL v1 = VARIANT_FALSE, v2 = VARIANT_FALSE, lyrics = VARIANT_FALSE;
  tag->get_HasV1Tag(&v1);
  tag->get_HasV2Tag(&v2);
  tag->get_HasLyrics(&lyrics);
  std::printf("%s\n  ID3v1: %s  ID3v2: %s  Lyrics3: %s\n", path.c_str(), YesNo(v1), YesNo(v2), YesNo(lyrics));

  LONG count = 0;
  HRESULT hr = tag->get_Count(&count);
  if (FAILED(hr)) {
    std::fprintf(stderr, "vellum: %s: %s\n", path.c_str(), FailureText(hr).c_str());
    return 1;
  }
  std::printf("  %ld frame%s\n", static_cast<long>(count), count == 1 ? "" : "s");
  for (LONG i = 0; i < count; ++i) {
    CComPtr<IVellumFrame> frame;
    hr = tag->get_Item(i, &frame);
    if (FAILED(hr) || !frame) {
      std::fprintf(stderr, "vellum: frame %ld: %s\n", static_cast<long>(i), FailureText(hr).c_str());
      return 1;
    }
    eID3FrameTypes id = ID3_NOFRAME;
    CComBSTR name;
    frame->get_ID(&id);
    frame->get_FrameName(&name);
    std::printf("  %3ld  %3d  %s\n", static_cast<long>(i), static_cast<int>(id), Utf8(name).c_str());
  }
  return 0;
}
