// What a file holds, for tests that compare it or look into it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The whole content of a file; empty when it cannot be read.
std::vector<uint8_t> ReadBytes(const std::string& path);
// The same as text (what a program wrote, a document of the tree).
std::string ReadText(const std::string& path);
