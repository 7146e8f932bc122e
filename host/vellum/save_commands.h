#pragma once
#include <string>
#include <vector>

// `vellum save-v1 [-r] FILE...`: writes the ID3v1 record built from each file's properties.
int SaveV1Command(const std::vector<std::string>& arguments);
// `vellum strip [-r] FILE... --v1|--v2|--all`: takes tags out of each file.
int StripCommand(const std::vector<std::string>& arguments);
