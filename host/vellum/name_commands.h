// The commands between tags and file names.
#pragma once
#include <string>
#include <vector>

// vellum rename --format FORMAT FILE...: each file renamed after its tag, in its folder,
// keeping its extension; never over an existing file.
int RenameCommand(const std::vector<std::string>& arguments);

// vellum from-name --format FORMAT FILE...: the tag set from the file's name without its
// extension.
int FromNameCommand(const std::vector<std::string>& arguments);
