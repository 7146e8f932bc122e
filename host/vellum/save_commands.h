#pragma once
#include <string>
#include <vector>

// `vellum save-v1 FILE`: writes the ID3v1 record built from the file's properties.
int SaveV1Command(const std::string& path);
// `vellum strip FILE --v1|--v2|--all`: takes tags out of the file.
int StripCommand(const std::string& path, const std::vector<std::string>& options);
