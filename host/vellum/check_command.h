#pragma once
#include <string>
#include <vector>

// vellum check FILE...: whether each file's tags read in full and can be rewritten (and if
// not why), and whether it holds MPEG audio; exit status 1 when any file has a problem.
int CheckCommand(const std::vector<std::string>& arguments);
