// rsrc: compiles a resource description into the source of a module's resource section.
//   rsrc [--generated DIR] DESCRIPTION OUTPUT.cpp
//   rsrc --rc [--generated DIR] DESCRIPTION OUTPUT.rc   (a resource script for wrc instead)
#include <cstdio>
#include <fstream>
#include <string>

#include "description.h"
#include "directory_writer.h"
#include "rc_writer.h"

int main(int argc, char** argv) {
  std::filesystem::path generatedDir;
  int first = 1;
  bool script = false;
  if (argc > 1 && std::string(argv[1]) == "--rc") {
    script = true;
    ++first;
  }
  if (argc == first + 4 && std::string(argv[first]) == "--generated") {
    generatedDir = argv[first + 1];
    first += 2;
  }
  if (argc - first != 2) {
    std::fprintf(stderr, "usage: rsrc [--rc] [--generated DIR] DESCRIPTION OUTPUT.cpp|OUTPUT.rc\n");
    return 2;
  }
  const char* output = argv[first + 1];
  try {
    std::filesystem::path description = argv[first];
    if (script) {
      WriteResourceScript(ReadDescription(description, generatedDir), std::filesystem::absolute(output));
      return 0;
    }
    std::string source =
        SectionSource(ResourceDirectory(ReadDescription(description, generatedDir)), description.filename().string());
    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    out << source;
    out.close();
    if (!out) throw ResourceError(std::string("cannot write ") + output);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "rsrc: %s\n", error.what());
    std::remove(output);
    return 1;
  }
  return 0;
}
