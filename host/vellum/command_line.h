// The options and operands of the commands that work on files. Options are recognised
// anywhere before a "--"; what follows "--" is operands (show, save-v1, strip) or the
// keys and expressions (set, call).
#pragma once
#include <optional>
#include <string>
#include <vector>

struct FileCommandLine {
  bool recursive = false;  // -r, --recursive
  bool quiet = false;      // --quiet: no progress line
  bool json = false;       // --json (show, call)
  bool data = false;       // --data: binary data as base64 in JSON (show, call)
  bool v1 = false, v2 = false;  // --v1, --v2, --all (strip)
  std::vector<std::string> operands;
  // What followed "--", for the commands that take it apart from the files.
  std::optional<std::vector<std::string>> afterSeparator;
  // Set for an option the command does not know.
  std::string error;
};

enum class CommandKind { Show, Set, SaveV1, Strip, Call };

FileCommandLine ParseFileCommandLine(CommandKind kind, const std::vector<std::string>& arguments);

// Whether the arguments ask for help (-h or --help before any "--").
bool AsksForHelp(const std::vector<std::string>& arguments);
