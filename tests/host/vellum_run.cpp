/*
 * Runs the vellum executable through a shell pipe and collects its output and exit code, and
 * builds small tagged files for it to read.
 */
#include "host/vellum_run.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>

VellumRun Vellum(const std::string& arguments, const std::string& name) {
  VellumRun run;
  const std::string command = std::string("'") + VELLUM_PATH + "' " + arguments + " 2>&1";
  setenv("NAME", name.c_str(), 1);
  FILE* pipe = popen(command.c_str(), "r");
  unsetenv("NAME");
  if (pipe == nullptr) return run;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
  const int status = pclose(pipe);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// For "Start" the frame size is 6, encoding byte included, and the tag size 16. That goes in one
// synchsafe byte, so a title must stay within 116 bytes.
std::string TaggedFile(const std::string& title) {
  std::string frame = "TIT2" + std::string{0, 0, 0, static_cast<char>(title.size() + 1), 0, 0, 0} + title;
  std::string tag = "ID3" + std::string{3, 0, 0, 0, 0, 0, static_cast<char>(frame.size())} + frame;
  return tag + std::string("\xFF\xFB\x90\x00", 4) + std::string(400, '\0');
}
