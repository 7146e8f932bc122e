// The start every command over files makes: its command line, the files (the operands and
// those --files-from names) and the batch settings, or the usage error it prints.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "host/vellum/command_line.h"
#include "host/vellum/file_batch.h"

struct FileCommand {
  FileCommandLine line;
  std::vector<std::string> files;
  BatchSettings settings;
};

// Fills `command`; nullopt when the command line is sound and names at least
// `minimumFiles` files, else the exit status of the usage error, printed with the usage of
// `name`.
std::optional<int> StartFileCommand(CommandKind kind, const char* name, const std::vector<std::string>& arguments,
                                    FileCommand& command, size_t minimumFiles = 1);

// A usage error of `name` after its start: `message`, then its usage; the exit status.
int FileCommandUsageError(const char* name, const std::string& message);
