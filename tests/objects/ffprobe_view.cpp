#include "objects/ffprobe_view.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>

#include "support/file_bytes.h"

namespace {
std::string Output(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[512];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  pclose(pipe);
  return out;
}
}  // namespace

bool FfprobeAvailable() { return std::system("ffprobe -version >/dev/null 2>&1") == 0; }

FfprobeReading FfprobeRead(const std::string& path) {
  FfprobeReading reading;
  const std::string errors = path + ".ffprobe-errors";
  // The path is quoted: it comes from a temporary directory.
  const std::string json = Output("ffprobe -v error -show_entries format_tags:stream=codec_type -of json '" + path +
                                  "' 2>'" + errors + "'");
  const nlohmann::json parsed = nlohmann::json::parse(json, nullptr, false);
  if (parsed.is_discarded()) return reading;
  reading.ran = true;
  reading.errors = ReadText(errors);
  std::remove(errors.c_str());
  if (parsed.contains("format") && parsed["format"].contains("tags"))
    for (const auto& [name, value] : parsed["format"]["tags"].items()) reading.tags[name] = value.get<std::string>();
  if (parsed.contains("streams"))
    for (const auto& stream : parsed["streams"])
      if (stream.value("codec_type", "") == "video") ++reading.pictures;
  return reading;
}
