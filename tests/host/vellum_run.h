// Running the vellum host as a program, against the test's temporary store.
#pragma once
#include <string>

struct VellumRun {
  int exitCode = -1;
  std::string output;  // standard output and standard error
};

// Runs `vellum ARGUMENTS` through the shell; `arguments` may refer to "$NAME", which holds
// `name` unchanged, whatever its bytes.
VellumRun Vellum(const std::string& arguments, const std::string& name = {});

inline bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
