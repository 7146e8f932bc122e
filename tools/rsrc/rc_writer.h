// Writing the resources of a description as a resource script for a runtime's own resource
// compiler (Wine's wrc): each resource's bytes, exactly as the module's own section holds
// them, in a file of its own that the script includes as raw data (the version resource as
// the statement the compiler requires).
#pragma once
#include <filesystem>

#include "resource_list.h"

// Writes `script` and, beside it, one data file per resource. Raises ResourceError when a
// file cannot be written.
void WriteResourceScript(const std::vector<Resource>& resources, const std::filesystem::path& script);
