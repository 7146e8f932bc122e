// Laying resources out as the platform's resource directory and writing it as a C++ source
// whose only object lands in the module's .qbrsrc section.
#pragma once
#include <string>

#include "resource_list.h"

Bytes ResourceDirectory(const std::vector<Resource>& resources);
std::string SectionSource(const Bytes& directory, const std::string& origin);
