// What Debian's ffprobe (ffmpeg's reader) reads from a file: the reader that refuses a
// UTF-16 string without its byte-order mark, and drops the frame that holds it.
#pragma once
#include <map>
#include <string>

struct FfprobeReading {
  bool ran = false;
  std::string errors;                       // what it reports, one line each ("Incorrect BOM value", ...)
  std::map<std::string, std::string> tags;  // the file's tags by ffprobe's names ("comment", "lyrics-eng")
  size_t pictures = 0;                      // attached pictures, which it lists as video streams
};

bool FfprobeAvailable();
FfprobeReading FfprobeRead(const std::string& path);
