/*
 * Turns a command's arguments into a FileCommandLine in one pass from left to right. The command
 * kind decides which options are accepted and where the words after a "--" go. An unknown option
 * is recorded in the result and does not end the parse, so the caller has to look at error before
 * using the rest.
 */
#include "host/vellum/command_line.h"

namespace {
bool TakesJson(CommandKind kind) { return kind == CommandKind::Show || kind == CommandKind::Call; }
bool SplitsAtSeparator(CommandKind kind) { return kind == CommandKind::Set || kind == CommandKind::Call; }

// Applies one option; false when the command has no such option.
bool ApplyOption(CommandKind kind, const std::string& option, FileCommandLine& line) {
  // An assignment yields the value assigned, so each return both sets the flag and reports the
  // option as known.
  if (option == "-r" || option == "--recursive") return line.recursive = true;
  if (option == "--quiet") return line.quiet = true;
  if (TakesJson(kind) && option == "--json") return line.json = true;
  if (TakesJson(kind) && option == "--data") return line.data = true;
  if (kind == CommandKind::Strip && (option == "--v1" || option == "--all")) line.v1 = true;
  if (kind == CommandKind::Strip && (option == "--v2" || option == "--all")) line.v2 = true;
  return kind == CommandKind::Strip && (option == "--v1" || option == "--v2" || option == "--all");
}
}  // namespace

FileCommandLine ParseFileCommandLine(CommandKind kind, const std::vector<std::string>& arguments) {
  FileCommandLine line;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--") {
      std::vector<std::string> rest(arguments.begin() + static_cast<std::ptrdiff_t>(i) + 1, arguments.end());
      // A "--" with nothing after it still sets afterSeparator, to an empty list, which differs
      // from no "--" at all.
      if (SplitsAtSeparator(kind))
        line.afterSeparator = std::move(rest);
      else
        line.operands.insert(line.operands.end(), rest.begin(), rest.end());
      break;
    }
    // A lone "-" is an operand.
    if (argument.size() > 1 && argument[0] == '-') {
      // Only the first unknown option is kept.
      if (!ApplyOption(kind, argument, line) && line.error.empty()) line.error = argument;
      continue;
    }
    line.operands.push_back(argument);
  }
  return line;
}

bool AsksForHelp(const std::vector<std::string>& arguments) {
  for (const std::string& argument : arguments) {
    if (argument == "--") return false;
    if (argument == "-h" || argument == "--help") return true;
  }
  return false;
}
