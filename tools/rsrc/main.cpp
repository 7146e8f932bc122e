// rsrc: compiles a resource description into the source of a module's resource section.
//   rsrc DESCRIPTION OUTPUT.cpp
#include <cstdio>
#include <fstream>

#include "description.h"
#include "directory_writer.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: rsrc DESCRIPTION OUTPUT.cpp\n");
    return 2;
  }
  try {
    std::filesystem::path description = argv[1];
    std::string source = SectionSource(ResourceDirectory(ReadDescription(description)), description.filename().string());
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << source;
    out.close();
    if (!out) throw ResourceError(std::string("cannot write ") + argv[2]);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "rsrc: %s\n", error.what());
    std::remove(argv[2]);
    return 1;
  }
  return 0;
}
