// Runs a program of the build (the vellum host) as a child process and keeps what it wrote
// to standard output and standard error apart.
#pragma once
#include <string>
#include <vector>

struct ProgramRun {
  int status = -1;  // the exit status, or 128 + the signal that ended it
  std::string out, err;
};

// The bytes of a file; empty when it cannot be read.
std::string ReadWholeFile(const std::string& path);

// `scratch` is a directory for the captured output.
ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& scratch);
