#pragma once
#include <string>

// `vellum show FILE`: the kinds of tag in the file and its frames in order.
int ShowCommand(const std::string& path);
