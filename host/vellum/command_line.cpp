/*
 * Sorts the arguments of a file command into options, operands and what follows "--", and reads
 * the list of files that an option may name. ParseFileCommandLine walks the arguments once; for
 * each it tries the separator, operands, options with a value, bundles and then single options, in
 * that order. The predicates on CommandKind decide which options a command accepts. An argument
 * that does not fit is recorded in the result's error and parsing goes on, so the caller has to
 * look at that field before using the rest.
 */
#include "host/vellum/command_line.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>

namespace {
bool TakesJson(CommandKind kind) { return kind == CommandKind::Show || kind == CommandKind::Call; }
// For the other kinds what follows "--" joins the operands, which lets a file name begin with a
// dash.
bool SplitsAtSeparator(CommandKind kind) { return kind == CommandKind::Set || kind == CommandKind::Call; }
bool EditsFrames(CommandKind kind) { return kind == CommandKind::Set; }
// The commands that write: --dry-run; and those that set properties: --no-v1.
bool Writes(CommandKind kind) {
  return kind == CommandKind::Set || kind == CommandKind::Copy || kind == CommandKind::Rename ||
         kind == CommandKind::FromName || kind == CommandKind::Convert || kind == CommandKind::SaveV1 ||
         kind == CommandKind::Strip || kind == CommandKind::Covers;
}
bool SetsProperties(CommandKind kind) {
  return kind == CommandKind::Set || kind == CommandKind::Copy || kind == CommandKind::FromName;
}
bool TakesFormat(CommandKind kind) { return kind == CommandKind::Rename || kind == CommandKind::FromName; }

// The long option each bundled short option stands for.
struct ShortOption {
  char letter;
  const char* option;
};
constexpr ShortOption kShortOptions[] = {{'r', "--recursive"}, {'q', "--quiet"}, {'n', "--dry-run"}, {'h', "--help"}};

// Applies one option without a value; false when the command has no such option.
bool ApplyOption(CommandKind kind, const std::string& option, FileCommandLine& line) {
  // The assignment is also the result: it sets the flag and returns true for "accepted".
  if (option == "-r" || option == "--recursive") return line.recursive = true;
  if (option == "-q" || option == "--quiet") return line.quiet = true;
  if (option == "--null") return line.nullSeparated = true;
  if (Writes(kind) && (option == "-n" || option == "--dry-run")) return line.dryRun = true;
  if (SetsProperties(kind) && option == "--no-v1") return line.noV1 = true;
  if (TakesJson(kind) && option == "--json") return line.json = true;
  if (TakesJson(kind) && option == "--data") return line.data = true;
  // --all sets both flags, so these tests run one after the other and the return comes last.
  if (kind == CommandKind::Strip && (option == "--v1" || option == "--all")) line.v1 = true;
  if (kind == CommandKind::Strip && (option == "--v2" || option == "--all")) line.v2 = true;
  return kind == CommandKind::Strip && (option == "--v1" || option == "--v2" || option == "--all");
}

// "-rq" as "--recursive", "--quiet"; empty when a letter is no short option.
std::vector<std::string> Unbundled(const std::string& bundle) {
  std::vector<std::string> options;
  for (size_t i = 1; i < bundle.size(); ++i) {
    const ShortOption* found = nullptr;
    for (const ShortOption& entry : kShortOptions)
      if (entry.letter == bundle[i]) found = &entry;
    // One unknown letter rejects the whole bundle, so "-rx" yields nothing rather than
    // "--recursive" alone.
    if (found == nullptr) return {};
    options.push_back(found->option);
  }
  return options;
}

// Also true of a single short option such as "-r"; callers that want a real bundle test for more
// than two characters as well.
bool IsShortBundle(const std::string& argument) {
  return argument.size() > 1 && argument[0] == '-' && argument[1] != '-';
}
}  // namespace

FileCommandLine ParseFileCommandLine(CommandKind kind, const std::vector<std::string>& arguments) {
  FileCommandLine line;
  auto refuse = [&](const std::string& argument) {
    // The first refused argument is the one reported; later ones do not replace it.
    if (line.error.empty()) line.error = argument;
  };
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--") {
      // Set even when nothing follows, so a caller can tell a trailing "--" from none at all.
      std::vector<std::string> rest(arguments.begin() + static_cast<std::ptrdiff_t>(i) + 1, arguments.end());
      if (SplitsAtSeparator(kind))
        line.afterSeparator = std::move(rest);
      else
        line.operands.insert(line.operands.end(), rest.begin(), rest.end());
      break;
    }
    // A lone "-" and an empty argument count as operands, not options.
    if (argument.size() <= 1 || argument[0] != '-') {
      line.operands.push_back(argument);
      continue;
    }
    // The options with a value: "--NAME=VALUE" or "--NAME VALUE".
    struct ValueOption {
      std::string name;
      std::function<void(const std::string&)> take;
    };
    // The table is built anew for each argument, and its functions write straight into the result.
    // A repeated --to, --format or --files-from replaces the earlier value, while --delete
    // collects them.
    const ValueOption valueOptions[] = {
        {"--files-from", [&](const std::string& value) { line.filesFrom = value; }},
        {"--to",
         [&](const std::string& value) {
           if (kind == CommandKind::Covers || kind == CommandKind::Convert)
             line.to = value;
           else
             refuse("--to");
         }},
        {"--format",
         [&](const std::string& value) {
           if (TakesFormat(kind))
             line.format = value;
           else
             refuse("--format");
         }},
        {"--delete",
         [&](const std::string& value) {
           if (EditsFrames(kind))
             line.deletions.push_back(value);
           else
             refuse("--delete");
         }},
    };
    bool taken = false;
    for (const ValueOption& option : valueOptions) {
      if (argument == option.name) {
        // The value is the next argument whatever it looks like, and ++i keeps the outer loop from
        // reading it again. The reference still names the option itself, so the remaining entries
        // are compared with that and not with the value.
        if (i + 1 == arguments.size())
          refuse(argument);
        else
          option.take(arguments[++i]);
        taken = true;
      } else if (argument.compare(0, option.name.size() + 1, option.name + "=") == 0) {
        // The value starts after the '=': "--to=2.4" is cut at offset 5 and gives "2.4". It may be
        // empty.
        option.take(argument.substr(option.name.size() + 1));
        taken = true;
      }
    }
    if (taken) continue;
    if (IsShortBundle(argument) && argument.size() > 2) {
      std::vector<std::string> options = Unbundled(argument);
      // The bundle is refused as it was typed, also when just one of its letters does not suit the
      // command: "-rn" is refused for show, which does not write. Help is passed over here because
      // AsksForHelp looks for it.
      if (options.empty()) refuse(argument);
      for (const std::string& option : options)
        if (option != "--help" && !ApplyOption(kind, option, line)) refuse(argument);
      continue;
    }
    if (!ApplyOption(kind, argument, line)) refuse(argument);
  }
  return line;
}

bool ReadListedFiles(const FileCommandLine& line, std::vector<std::string>& files, std::string& error) {
  // No list was asked for, which is success with nothing added.
  if (!line.filesFrom) return true;
  const std::string& name = *line.filesFrom;
  std::ifstream file;
  if (name != "-") {
    file.open(name, std::ios::binary);
    if (!file) {
      error = "cannot read the list of files " + name + ": " + std::strerror(errno);
      return false;
    }
  }
  std::istream& in = name == "-" ? std::cin : file;
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    error = "cannot read the list of files " + name;
    return false;
  }
  // NUL separation allows names that contain line breaks; such entries are taken as they are,
  // without dropping a final CR.
  const char separator = line.nullSeparated ? '\0' : '\n';
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(separator, start);
    // The last entry needs no separator after it. Start then moves past the end, which stops the
    // loop.
    if (end == std::string::npos) end = text.size();
    std::string entry = text.substr(start, end - start);
    // A list written on another system may end its lines with CR LF.
    if (!line.nullSeparated && !entry.empty() && entry.back() == '\r') entry.pop_back();
    // Blank entries are skipped, and names are added after those already in the vector: "a\n\nb"
    // adds a and b.
    if (!entry.empty()) files.push_back(std::move(entry));
    start = end + 1;
  }
  return true;
}

bool AsksForHelp(const std::vector<std::string>& arguments) {
  for (const std::string& argument : arguments) {
    // From here on the arguments are operands or expressions, where "-h" may be meant literally.
    if (argument == "--") return false;
    if (argument == "-h" || argument == "--help") return true;
    if (IsShortBundle(argument) && argument.size() > 2) {
      const std::vector<std::string> options = Unbundled(argument);
      for (const std::string& option : options)
        if (option == "--help") return true;
    }
  }
  return false;
}
