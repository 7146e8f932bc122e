// rsrc: compiles a resource description into the source of a module's resource section.
//   rsrc [--generated DIR] DESCRIPTION OUTPUT.cpp
#include <cstdio>
#include <fstream>
#include <string>

#include "description.h"
#include "directory_writer.h"

int main(int argc, char** argv) {
  std::filesystem::path generatedDir;
  int first = 1;
  if (argc == 5 && std::string(argv[1]) == "--generated") {
    generatedDir = argv[2];
    first = 3;
  }
  if (argc - first != 2) {
    std::fprintf(stderr, "usage: rsrc [--generated DIR] DESCRIPTION OUTPUT.cpp\n");
    return 2;
  }
  const char* output = argv[first + 1];
  try {
    std::filesystem::path description = argv[first];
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
