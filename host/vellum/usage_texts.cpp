#include "host/vellum/usage_texts.h"

#include <iterator>

namespace {
struct CommandHelp {
  const char* name;
  const char* text;
};

const CommandHelp kCommands[] = {
    {"show",
     "vellum show [-r] [--json [--data]] [--quiet] FILE...\n"
     "        its properties, which tags it has and their versions, its frames in order\n"
     "        (position, four-character ID, frame ID number, name) and their fields, its play\n"
     "        counts and dated values;\n"
     "        --json: one JSON document per file, one per line; binary data as its size and\n"
     "        SHA-256, with --data also as base64\n"},
    {"set",
     "vellum set [-r] [--quiet] FILE... KEY=VALUE...\n"
     "vellum set [-r] [--quiet] FILE... -- KEY=VALUE...\n"
     "        sets properties in the order given, then saves the ID3v2 tag once per file;\n"
     "        keys: Title, Artist, Album, Year, Comment, Track (a number), Genre (0..147 or a\n"
     "        name), PlayCount:ADDRESS, Popularity:ADDRESS (0..255), LastPlayed, TagCreated\n"
     "        (ISO 8601 date-time or day count), PercentVolumeAdjust. Without \"--\" the keys\n"
     "        begin at the first argument after the first FILE that has a '=' and is not an\n"
     "        existing file\n"},
    {"save-v1",
     "vellum save-v1 [-r] [--quiet] FILE...\n"
     "        writes the ID3v1 record built from the properties\n"},
    {"strip",
     "vellum strip [-r] [--quiet] FILE... --v1|--v2|--all\n"
     "        takes tags out of the file\n"},
    {"export-data",
     "vellum export-data FILE POSITION FIELD OUT\n"
     "        writes binary field FIELD of the frame at POSITION to OUT\n"},
    {"import-data",
     "vellum import-data FILE POSITION FIELD IN\n"
     "        puts the file IN into that field and saves the ID3v2 tag; POSITION counts\n"
     "        frames from 0 as show lists them; FIELD is a field ID number (4: the data of a\n"
     "        picture), not a name\n"},
    {"register",
     "vellum register [--user] [MODULE]\n"
     "        registers the server (default: the Quenbrook.so beside vellum, else the installed\n"
     "        one) machine-wide, for every user (the machine's store; as root), or with --user\n"
     "        (or /i:user) for the current user\n"},
    {"unregister",
     "vellum unregister [--user] [MODULE]\n"
     "        takes that registration away\n"},
    {"reg",
     "vellum reg query KEY\n"
     "        the values and subkeys of a key (HKCR\\..., HKCU\\..., HKLM\\...)\n"},
    {"call",
     "vellum call [--json [--data]] FILE EXPR...\n"
     "vellum call [-r] [--json [--data]] [--quiet] FILE... -- EXPR...\n"
     "        evaluates each expression on the tag linked to FILE, by name through late\n"
     "        binding, and prints the last value (with several files each line begins with\n"
     "        the file's name). EXPR: Name(arg, ...).Name... [= value], or each CHAIN for\n"
     "        every frame; args: numbers, \"text\", True/False, enumeration names (ID3_TITLE),\n"
     "        an empty place for an omitted argument\n"},
};

const char kOptions[] =
    "Options of the commands that take FILE...:\n"
    "  -r, --recursive  FILE may be a directory: the MP3 files under it (by name or content;\n"
    "                   symbolic links followed, each directory searched once)\n"
    "  --quiet          no progress line (shown on standard error when it is a terminal)\n"
    "  --               ends the options; for set and call it separates files from keys\n"
    "                   and expressions\n"
    "  -h, --help       this text for the command\n"
    "A file that fails gets its message on standard error and the others go on.\n"
    "Exit status: 0 when every file succeeded, 1 when one failed, 2 for a usage error.\n"
    "vellum --help | -h    this text;  vellum --version    the host's and the server's version\n";
}  // namespace

std::string ToolUsage() {
  std::string text = "usage:\n";
  for (const CommandHelp& command : kCommands) text += command.text;
  return text + kOptions;
}

std::string CommandUsage(const std::string& command) {
  for (const CommandHelp& entry : kCommands)
    if (command == entry.name) return std::string("usage:\n") + entry.text;
  return {};
}
