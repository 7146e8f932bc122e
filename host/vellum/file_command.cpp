/*
 * Turns the arguments of a command over files into a FileCommand. Options are parsed first, then
 * the listed files are read, then the files are counted; a failure at any of these steps returns 2
 * before the batch settings are filled.
 */
#include "host/vellum/file_command.h"

#include <cstdio>

#include "host/vellum/usage_texts.h"

int FileCommandUsageError(const char* name, const std::string& message) {
  if (!message.empty()) std::fprintf(stderr, "vellum: %s\n", message.c_str());
  std::fputs(CommandUsage(name).c_str(), stderr);
  return 2;
}

std::optional<int> StartFileCommand(CommandKind kind, const char* name, const std::vector<std::string>& arguments,
                                    FileCommand& command, size_t minimumFiles) {
  command.line = ParseFileCommandLine(kind, arguments);
  if (!command.line.error.empty())
    return FileCommandUsageError(name, std::string(name) + ": unknown option '" + command.line.error + "'");
  command.files = command.line.operands;
  std::string error;
  if (!ReadListedFiles(command.line, command.files, error)) {
    std::fprintf(stderr, "vellum: %s\n", error.c_str());
    return 2;
  }
  // Counted after ReadListedFiles, so a command line without operands can still pass.
  if (command.files.size() < minimumFiles) return FileCommandUsageError(name, "");
  command.settings.recursive = command.line.recursive;
  command.settings.quiet = command.line.quiet;
  return std::nullopt;
}
