// The options and operands of the commands that work on files. Options are recognised
// anywhere before a "--"; what follows "--" is operands (show, save-v1, strip) or the
// keys, files and expressions (set, call) that "--" keeps apart from the others. Short
// options may be bundled ("-rq"); an option's value follows '=' or comes as the next
// argument ("--files-from=list", "--files-from list").
#pragma once
#include <optional>
#include <string>
#include <vector>

struct FileCommandLine {
  bool recursive = false;       // -r, --recursive
  bool quiet = false;           // -q, --quiet: no progress line
  bool json = false;            // --json (show, call)
  bool data = false;            // --data: binary data as base64 in JSON (show, call)
  bool v1 = false, v2 = false;  // --v1, --v2, --all (strip)
  bool dryRun = false;          // -n, --dry-run: say what would change, write nothing
  bool noV1 = false;            // --no-v1: leave an ID3v1 record as it is (set, copy, from-name)
  // --to=DIR (covers), --to=2.3|2.4 (convert).
  std::optional<std::string> to;
  // --format=FORMAT (rename, from-name).
  std::optional<std::string> format;
  // --delete=ID[:DESC][,...] (set), each as given.
  std::vector<std::string> deletions;
  // --files-from=FILE|-: more files, one a line (with --null separated by NUL bytes).
  std::optional<std::string> filesFrom;
  bool nullSeparated = false;
  std::vector<std::string> operands;
  // What followed "--", for the commands that take it apart from the other operands.
  std::optional<std::vector<std::string>> afterSeparator;
  // Set for an option the command does not know, or one without its value.
  std::string error;
};

enum class CommandKind { Show, Set, SaveV1, Strip, Call, Covers, Copy, Rename, FromName, Convert, Check };

FileCommandLine ParseFileCommandLine(CommandKind kind, const std::vector<std::string>& arguments);

// The files --files-from names (none without it); false, with `error` saying why, when the
// list cannot be read.
bool ReadListedFiles(const FileCommandLine& line, std::vector<std::string>& files, std::string& error);

// Whether the arguments ask for help (-h or --help before any "--", alone or in a bundle
// of short options).
bool AsksForHelp(const std::vector<std::string>& arguments);
