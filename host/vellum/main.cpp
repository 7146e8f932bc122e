// vellum: reads and edits the ID3 tags of audio files through the Quenbrook server.
#include <atlbase.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/vellum/call_command.h"
#include "host/vellum/command_line.h"
#include "host/vellum/check_command.h"
#include "host/vellum/convert_command.h"
#include "host/vellum/copy_command.h"
#include "host/vellum/covers_command.h"
#include "host/vellum/data_commands.h"
#include "host/vellum/frames_command.h"
#include "host/vellum/host_text.h"
#include "host/vellum/name_commands.h"
#include "host/vellum/register_commands.h"
#include "host/vellum/save_commands.h"
#include "host/vellum/server_version.h"
#include "host/vellum/set_command.h"
#include "host/vellum/show_command.h"
#include "host/vellum/tag_factory.h"
#include "host/vellum/usage_texts.h"

namespace {
// Returns 2, which keeps a wrong command line apart from the 1 that main gives when the server
// does not start. An empty message leaves out the "vellum:" line and prints the usage alone.
int UsageError(const std::string& message, const std::string& usage) {
  if (!message.empty()) std::fprintf(stderr, "vellum: %s\n", message.c_str());
  std::fputs(usage.c_str(), stderr);
  return 2;
}

// The host's version, the server module's own (its version resource) and the tag
// library's, which the server's VersionString gives in the library's own form.
int Version() {
  std::printf("vellum %s\n", VELLUM_VERSION);
  // The pointer releases the tag when this function returns, which is before main calls
  // StopServer.
  CComPtr<IVellumTag> tag;
  HRESULT hr = CreateTagObject(&tag);
  if (FAILED(hr)) {
    std::fprintf(stderr, "vellum: %s\n", CreationFailureText(hr).c_str());
    return 1;
  }
  const ServerVersion server = ReadServerVersion();
  std::printf("server: Quenbrook %s (%s)\n", server.version.empty() ? "(no version resource)" : server.version.c_str(),
              server.module.c_str());
  CComBSTR text;
  tag->get_VersionString(&text);
  std::printf("tag library: id3lib %s (VersionString: \"%s\")\n", LibraryVersion(Utf8(text)).c_str(),
              Utf8(text).c_str());
  return 0;
}

// The commands that take their arguments as a list.
struct Command {
  const char* name;
  int (*run)(const std::vector<std::string>&);
};
// A command added here also needs a text from CommandUsage: main turns away a name whose usage is
// empty before Dispatch looks at this table.
constexpr Command kCommands[] = {
    {"show", ShowCommand}, {"set", SetCommand},         {"save-v1", SaveV1Command}, {"strip", StripCommand},
    {"call", CallCommand}, {"frames", FramesCommand},   {"covers", CoversCommand},  {"check", CheckCommand},
    {"copy", CopyCommand}, {"convert", ConvertCommand}, {"rename", RenameCommand},  {"from-name", FromNameCommand},
};

// Runs after StartServer. The two data commands stand outside the table because their functions
// take separate operands instead of a list; a wrong number of operands falls through to the usage
// error at the end.
int Dispatch(const std::string& command, const std::vector<std::string>& arguments) {
  for (const Command& entry : kCommands)
    if (command == entry.name) return entry.run(arguments);
  if (command == "export-data" && arguments.size() == 4)
    return ExportDataCommand(arguments[0], arguments[1], arguments[2], arguments[3]);
  if (command == "import-data") {
    // The dry-run flag may stand anywhere among the operands: "a b -n c d" gives four operands and
    // dryRun true. Another argument that starts with a dash counts as an operand.
    std::vector<std::string> operands;
    bool dryRun = false;
    for (const std::string& argument : arguments)
      if (argument == "-n" || argument == "--dry-run")
        dryRun = true;
      else
        operands.push_back(argument);
    if (operands.size() == 4) return ImportDataCommand(operands[0], operands[1], operands[2], operands[3], dryRun);
  }
  return UsageError("", CommandUsage(command));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return UsageError("", ToolUsage());
  const std::string command = argv[1];
  // With argc == 2 both iterators are equal and the list is empty.
  const std::vector<std::string> arguments(argv + 2, argv + argc);
  if (command == "--help" || command == "-h" || command == "help") {
    std::fputs(ToolUsage().c_str(), stdout);
    return 0;
  }
  // "--version" has its own exception here, so it passes whether or not it has a usage text.
  if (command != "--version" && CommandUsage(command).empty())
    return UsageError("unknown command '" + command + "'", ToolUsage());
  // Help is answered before the server is started, so it can be read even where the server fails
  // to start.
  if (AsksForHelp(arguments)) {
    std::fputs(CommandUsage(command).c_str(), stdout);
    return 0;
  }
  // The registration commands and "reg query" return before StartServer, so main does not need a
  // working server to reach them.
  if (command == "register" || command == "unregister") return RegisterCommand(command == "register", arguments);
  if (command == "reg")
    return arguments.size() == 2 && arguments[0] == "query" ? RegQueryCommand(arguments[1])
                                                            : UsageError("", CommandUsage(command));
  HRESULT hr = StartServer();
  if (FAILED(hr)) {
    std::fprintf(stderr, "vellum: cannot start the server: %s\n", StatusText(hr).c_str());
    return 1;
  }
  // The status is held until StopServer has run, so an error from the command is still what the
  // process returns.
  int status = command == "--version" ? Version() : Dispatch(command, arguments);
  StopServer();
  return status;
}
