/*
 * Runs a child process by fork and exec with its two output streams sent to files, waits for it to
 * end, then reads both files back as strings. The trace helper builds on this: it starts the
 * running test program again under a gtest filter, after changing the trace variable in its own
 * environment, which the child inherits.
 */
#include "support/program_run.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "support/temp_dir.h"

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& scratch) {
  const std::string outPath = scratch + "/program.out", errPath = scratch + "/program.err";
  pid_t child = fork();
  if (child == 0) {
    int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out, 1);
    dup2(err, 2);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    // Reached only when execv fails. _exit skips the exit handlers and stdio buffers copied from
    // the parent.
    _exit(127);
  }
  ProgramRun run;
  int status = 0;
  waitpid(child, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.out = ReadText(outPath);
  run.err = ReadText(errPath);
  return run;
}

std::string ThisProgram() {
  // The link's target, not the link itself: a program under valgrind that executes
  // /proc/self/exe would start valgrind's own loader, which refuses that.
  char path[4096];
  // readlink writes no terminating null, so the string below is built from the returned length.
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  return length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string("/proc/self/exe");
}

std::string TraceOfChildTests(const std::string& filter, const char* trace) {
  TempDir dir;
  if (trace)
    setenv("QUENBROOK_TRACE", trace, 1);
  else
    unsetenv("QUENBROOK_TRACE");
  const ProgramRun run = RunProgram(ThisProgram(), {"--gtest_filter=" + filter}, dir.Path());
  unsetenv("QUENBROOK_TRACE");
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  return run.err;
}
