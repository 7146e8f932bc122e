// Reading a resource description (see server/resources/Quenbrook.rsrc): one resource per
// line, a VERSION block up to END, '#' comments.
#pragma once
#include <filesystem>

#include "resource_list.h"

// The resources the description at `path` names, string tables already in blocks of 16.
// FILE paths are relative to the description; GENERATED names are files the build made
// in `generatedDir`. Raises ResourceError with the line number on any mistake.
std::vector<Resource> ReadDescription(const std::filesystem::path& path,
                                      const std::filesystem::path& generatedDir = {});
