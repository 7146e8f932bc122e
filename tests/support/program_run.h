// Runs a program of the build (the vellum host) as a child process and keeps what it wrote
// to standard output and standard error apart.
#pragma once
#include <string>
#include <vector>

#include "support/file_bytes.h"

struct ProgramRun {
  int status = -1;  // the exit status, or 128 + the signal that ended it
  std::string out, err;
};

// `scratch` is a directory for the captured output.
ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& scratch);

// The path of the running test program, to run it again as a child.
std::string ThisProgram();

// Runs the tests of this program that `filter` names in a child process with the failure
// trace variable QUENBROOK_TRACE as given (null: unset), expects them to pass, and answers
// what the child wrote to standard error.
std::string TraceOfChildTests(const std::string& filter, const char* trace);
