#pragma once
#include <string>
#include <vector>

// vellum frames: every frame ID the host knows, with its name, its key for set and the
// enumeration constant call uses.
int FramesCommand(const std::vector<std::string>& arguments);
