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

// The bytes of a small MP3 file: an ID3v2.3 tag with one Latin-1 TIT2, and a little of what
// passes for audio.
std::string TaggedFile(const std::string& title);

inline bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
