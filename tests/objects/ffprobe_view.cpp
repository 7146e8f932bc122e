/*
 * Runs ffprobe on one file and turns its JSON answer into tags, error text and a count of video
 * streams. A run that fails or prints no valid JSON gives a reading that still has its defaults.
 */
#include "objects/ffprobe_view.h"

#include <nlohmann/json.hpp>

#include <filesystem>

#include "support/program_run.h"

namespace {
constexpr const char* kFfprobe = "/usr/bin/ffprobe";
}

bool FfprobeAvailable() { return std::filesystem::exists(kFfprobe); }

FfprobeReading FfprobeRead(const std::string& path) {
  FfprobeReading reading;
  const ProgramRun run =
      RunProgram(kFfprobe, {"-v", "error", "-show_entries", "format_tags:stream=codec_type", "-of", "json", path},
                 std::filesystem::path(path).parent_path().string());
  // With exceptions turned off, output that is not JSON comes back as a discarded value, which the
  // next check catches.
  const nlohmann::json parsed = nlohmann::json::parse(run.out, nullptr, false);
  if (run.status != 0 || parsed.is_discarded()) return reading;
  reading.ran = true;
  reading.errors = run.err;
  if (parsed.contains("format") && parsed["format"].contains("tags"))
    for (const auto& [name, value] : parsed["format"]["tags"].items()) reading.tags[name] = value.get<std::string>();
  if (parsed.contains("streams"))
    for (const auto& stream : parsed["streams"])
      if (stream.value("codec_type", "") == "video") ++reading.pictures;
  return reading;
}
