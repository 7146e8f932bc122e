// The version resource: a VS_VERSIONINFO tree with the fixed file information, one string
// table for the language and code page, and the translation list.
#pragma once
#include <utility>

#include "resource_list.h"

struct VersionInfo {
  uint16_t fileVersion[4] = {0, 0, 0, 0};
  uint16_t productVersion[4] = {0, 0, 0, 0};
  uint32_t fileType = 0;  // VFT_APP 1, VFT_DLL 2
  uint16_t language = 0;
  uint16_t codePage = 0;
  std::vector<std::pair<std::string, std::string>> values;
};

Bytes VersionResource(const VersionInfo& info);
