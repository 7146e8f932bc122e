// Runs the vellum host as a program, with the test's temporary store, and keeps what it
// wrote to standard output and standard error apart.
#pragma once
#include <string>
#include <vector>

struct HostRun {
  int status = -1;
  std::string out, err;
};

HostRun RunVellum(const std::vector<std::string>& arguments);
// A temporary directory of the running test, created empty.
std::string FreshDirectory(const std::string& name);
std::string ReadWholeFile(const std::string& path);
bool Contains(const std::string& text, const std::string& part);
