// idlc: reads an interface description and writes the C++ header, the GUID definitions and
// the type library.
//   idlc [--header OUT.h] [--guids OUT.cpp] [--tlb OUT.tlb] IN.idl
#include <fstream>
#include <iostream>
#include <string>

#include "guid_writer.h"
#include "header_writer.h"
#include "idl_error.h"
#include "idl_parser.h"
#include "msft_writer.h"
#include "type_library_builder.h"

namespace {

// Exit code 2 means a bad command line; main returns 1 when reading, checking or writing fails.
int Usage() {
  std::cerr << "usage: idlc [--header OUT.h] [--guids OUT.cpp] [--tlb OUT.tlb] IN.idl\n";
  return 2;
}

// "out/api_h.h" gives "api_h.h"; a path without a slash comes back whole.
std::string BaseName(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  // Closing flushes the buffered data, so a full disk may show up only here; the stream is
  // therefore tested after the close.
  out.close();
  if (!out) {
    std::cerr << path << ": error: cannot write the file\n";
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string header_path, guids_path, tlb_path, input_path;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if ((arg == "--header" || arg == "--guids") && i + 1 < argc) {
      (arg == "--header" ? header_path : guids_path) = argv[++i];
    } else if (arg == "--tlb" && i + 1 < argc) {
      tlb_path = argv[++i];
    } else if (!arg.empty() && arg[0] != '-' && input_path.empty()) {
      input_path = arg;
    } else {
      // An option given last, without its value, also ends up here, as do unknown options and a
      // second input path.
      return Usage();
    }
  }
  if (input_path.empty() || (header_path.empty() && guids_path.empty() && tlb_path.empty())) return Usage();
  // The definitions include the header by name; without --header they assume the usual one.
  std::string header_name = header_path.empty() ? "Quenbrook_h.h" : BaseName(header_path);

  try {
    idl::Module module = idl::ParseIdlFile(input_path);
    // Outputs are written in turn and the first failure stops the run, so files written before it
    // stay on disk.
    if (!header_path.empty() && !WriteFile(header_path, idl::WriteHeader(module, header_name))) return 1;
    if (!guids_path.empty() && !WriteFile(guids_path, idl::WriteGuidDefinitions(module, header_name))) return 1;
    if (!tlb_path.empty()) {
      // The whole image is built before WriteFile truncates the target, so an IdlError thrown here
      // leaves an existing type library untouched.
      std::vector<uint8_t> image = tlb::WriteMsft(tlb::BuildTypeLibrary(module));
      if (!WriteFile(tlb_path, std::string(image.begin(), image.end()))) return 1;
    }
  } catch (const idl::IdlError& error) {
    std::cerr << error.what() << "\n";
    return 1;
  }
  return 0;
}
