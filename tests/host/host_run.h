// Runs the vellum host with the test's temporary store.
#pragma once
#include <string>
#include <vector>

#include "support/program_run.h"

using HostRun = ProgramRun;

HostRun RunVellum(const std::vector<std::string>& arguments);
// A temporary directory of the running test, created empty.
std::string FreshDirectory(const std::string& name);
bool Contains(const std::string& text, const std::string& part);
