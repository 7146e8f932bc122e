#pragma once
#include <string>
#include <vector>

// `vellum set FILE KEY=VALUE...`: sets the properties in the order given through the tag's
// property puts, each writing the file. Every argument is checked before the first put:
// an unknown key, a bad number or genre, or a file that cannot be read changes nothing.
int SetCommand(const std::string& path, const std::vector<std::string>& assignments);
