// vellum: reads and edits the ID3 tags of audio files through the Quenbrook server.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/vellum/call_command.h"
#include "host/vellum/data_commands.h"
#include "host/vellum/host_text.h"
#include "host/vellum/register_commands.h"
#include "host/vellum/save_commands.h"
#include "host/vellum/set_command.h"
#include "host/vellum/show_command.h"
#include "host/vellum/tag_factory.h"

namespace {
int Usage() {
  std::fprintf(stderr,
               "usage: vellum show FILE                 its properties, which tags it has, its frames in order\n"
               "                                        and their fields\n"
               "       vellum set FILE KEY=VALUE...     sets properties in the order given; keys: Title, Artist,\n"
               "                                        Album, Year, Comment, Track (a number), Genre (0..147 or a name),\n"
               "                                        PlayCount:ADDRESS, Popularity:ADDRESS (0..255), LastPlayed,\n"
               "                                        TagCreated (ISO 8601 date-time or day count), PercentVolumeAdjust;\n"
               "                                        then saves the ID3v2 tag\n"
               "       vellum save-v1 FILE              writes the ID3v1 record built from the properties\n"
               "       vellum strip FILE --v1|--v2|--all  takes tags out of the file\n"
               "       vellum export-data FILE POSITION FIELD OUT\n"
               "                                        writes binary field FIELD of the frame at POSITION to OUT\n"
               "       vellum import-data FILE POSITION FIELD IN\n"
               "                                        puts the file IN into that field and saves the ID3v2 tag\n"
               "                                        POSITION counts frames from 0 as show lists them; FIELD is\n"
               "                                        a field ID number (4: the data of a picture), not a name\n"
               "       vellum register [--user] [MODULE]\n"
               "                                        registers the server (default: the Quenbrook.so beside vellum)\n"
               "                                        machine-wide, or with --user (or /i:user) for the current user\n"
               "       vellum unregister [--user] [MODULE]\n"
               "                                        takes that registration away\n"
               "       vellum reg query KEY             the values and subkeys of a key (HKCR\\..., HKCU\\..., HKLM\\...)\n"
               "       vellum call FILE EXPR...         evaluates each expression on the tag linked to FILE, by name\n"
               "                                        through late binding, and prints the last value. EXPR:\n"
               "                                        Name(arg, ...).Name... [= value], or each CHAIN for every\n"
               "                                        frame; args: numbers, \"text\", True/False, enumeration\n"
               "                                        names (ID3_TITLE), an empty place for an omitted argument\n");
  return 2;
}

int Dispatch(const std::string& command, int argc, char** argv) {
  if (command == "show" && argc == 3) return ShowCommand(argv[2]);
  if (command == "save-v1" && argc == 3) return SaveV1Command(argv[2]);
  if (command == "strip" && argc >= 4) return StripCommand(argv[2], std::vector<std::string>(argv + 3, argv + argc));
  if (command == "set" && argc >= 4) return SetCommand(argv[2], std::vector<std::string>(argv + 3, argv + argc));
  if (command == "export-data" && argc == 6) return ExportDataCommand(argv[2], argv[3], argv[4], argv[5]);
  if (command == "call" && argc >= 4) return CallCommand(argv[2], std::vector<std::string>(argv + 3, argv + argc));
  if (command == "import-data" && argc == 6) return ImportDataCommand(argv[2], argv[3], argv[4], argv[5]);
  return Usage();
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  std::string command = argv[1];
  // Registration and the registry need no tag object.
  if (command == "register" || command == "unregister")
    return RegisterCommand(command == "register", std::vector<std::string>(argv + 2, argv + argc));
  if (command == "reg") return argc == 4 && std::string(argv[2]) == "query" ? RegQueryCommand(argv[3]) : Usage();
  HRESULT hr = StartServer();
  if (FAILED(hr)) {
    std::fprintf(stderr, "vellum: cannot start the server: %s\n", StatusText(hr).c_str());
    return 1;
  }
  int status = Dispatch(command, argc, argv);
  StopServer();
  return status;
}
