// `vellum show --json`: one tag reading as a JSON document.
#pragma once
#include <nlohmann/json.hpp>

#include <string>

#include "host/vellum/tag_reading.h"

nlohmann::ordered_json TagJson(const std::string& path, const TagReading& reading, bool withData);

// The document without its frames (the last member), and one frame of its "frames": a listing
// of many frames is printed frame by frame, as the document would be.
nlohmann::ordered_json TagJsonWithoutFrames(const std::string& path, const TagReading& reading);
nlohmann::ordered_json FrameJson(const FrameReading& frame, bool withData);
