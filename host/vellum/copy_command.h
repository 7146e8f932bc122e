#pragma once
#include <string>
#include <vector>

// vellum copy SRC DST...: every frame of SRC's ID3v2 tag into each DST's.
int CopyCommand(const std::vector<std::string>& arguments);
