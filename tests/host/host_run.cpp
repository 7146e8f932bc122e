/*
 * Starts the host program with the test's registry directory as its store, and gives tests an
 * emptied folder beneath that directory and a substring check.
 */
#include "host/host_run.h"

#include <filesystem>

#include "support/temporary_registry.h"

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string FreshDirectory(const std::string& name) {
  std::string path = test_registry::Directory() + "/" + name;
  std::filesystem::remove_all(path);
  std::filesystem::create_directories(path);
  return path;
}

HostRun RunVellum(const std::vector<std::string>& arguments) {
  return RunProgram(VELLUM_PATH, arguments, test_registry::Directory());
}
