#pragma once
#include <string>
#include <vector>

// vellum convert --to 2.3|2.4 FILE...: each file's ID3v2 tag saved in that version, through
// the tag's TagVersion, bound late by name.
int ConvertCommand(const std::vector<std::string>& arguments);
