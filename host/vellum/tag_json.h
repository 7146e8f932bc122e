// `vellum show --json`: one tag reading as a JSON document.
#pragma once
#include <nlohmann/json.hpp>

#include <string>

#include "host/vellum/tag_reading.h"

nlohmann::ordered_json TagJson(const std::string& path, const TagReading& reading, bool withData);
