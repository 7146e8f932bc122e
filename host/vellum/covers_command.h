#pragma once
#include <string>
#include <vector>

// vellum covers FILE... --to DIR: writes each picture of each file to DIR.
int CoversCommand(const std::vector<std::string>& arguments);
