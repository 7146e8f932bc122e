// vellum: reads and edits the ID3 tags of audio files through the Quenbrook server.
#include <cstdio>
#include <cstring>
#include <string>

#include "host/vellum/show_command.h"

namespace {
int Usage() {
  std::fprintf(stderr,
               "usage: vellum show FILE    which tags FILE has, and its frames in order\n");
  return 2;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  std::string command = argv[1];
  if (command == "show" && argc == 3) return ShowCommand(argv[2]);
  return Usage();
}
