#include "id3/version22_names.h"

#include <id3/tag.h>

#include <cstring>
#include <utility>

namespace {
// Text frames that iTunes and others write in ID3v2.2 tags and the tag library does not
// know, by the names ID3v2.3 software reads them under; the content is laid out alike in
// both versions.
constexpr std::pair<std::string_view, std::string_view> kCommonNames[] = {
    {"TCP", "TCMP"},  // part of a compilation
    {"TS2", "TSO2"},  // album artist sort order
    {"TSA", "TSOA"},  // album sort order
    {"TSC", "TSOC"},  // composer sort order
    {"TSP", "TSOP"},  // performer sort order
    {"TST", "TSOT"},  // title sort order
    {"GP1", "GRP1"},  // grouping
    {"MVN", "MVNM"},  // movement name
    {"MVI", "MVIN"},  // movement number
};
}  // namespace

std::string Version23Id(std::string_view id) {
  if (id.size() != 3) return {};
  ID3_FrameInfo library;
  for (int frame = ID3FID_NOFRAME + 1; frame < ID3FID_LASTFRAMEID; ++frame) {
    const char* shortName = library.ShortName(static_cast<ID3_FrameID>(frame));
    const char* longName = library.LongName(static_cast<ID3_FrameID>(frame));
    if (shortName != nullptr && longName != nullptr && id == shortName && std::strlen(longName) == 4) return longName;
  }
  for (const auto& [old, name] : kCommonNames)
    if (old == id) return std::string(name);
  return {};
}
