#pragma once
#include <string>
#include <vector>

// `vellum show [-r] [--json [--data]] [--quiet] FILE...`; the arguments after "show".
int ShowCommand(const std::vector<std::string>& arguments);
