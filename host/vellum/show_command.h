#pragma once
#include <string>

// `vellum show FILE`: the text properties, track and genre, the kinds of tag in the file
// and its frames in order with their fields.
int ShowCommand(const std::string& path);
