// `vellum show --json`: one tag reading as a JSON document.
#pragma once
#include <nlohmann/json.hpp>

#include <string>

#include "host/vellum/tag_reading.h"

// The document of a tag reading without its frames (its last member, "frames"), and one frame
// of them: a tag of many frames is printed frame by frame, never held whole as a document.
nlohmann::ordered_json TagJsonWithoutFrames(const std::string& path, const TagReading& reading);
nlohmann::ordered_json FrameJson(const FrameReading& frame, bool withData);
