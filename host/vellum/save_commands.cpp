#include "host/vellum/save_commands.h"

#include <cstdio>

#include "host/vellum/tag_session.h"

namespace {
int Run(const std::string& path, const std::vector<std::pair<const char*, HRESULT (STDMETHODCALLTYPE IVellumTag::*)()>>& steps) {
  TagSession session(path);
  if (!session.Ok()) {
    std::fprintf(stderr, "vellum: %s\n", session.Error().c_str());
    return 1;
  }
  for (const auto& step : steps) {
    HRESULT hr = (session.Tag()->*step.second)();
    if (FAILED(hr)) {
      std::fprintf(stderr, "vellum: %s: %s failed: %s\n", path.c_str(), step.first, FailureText(hr).c_str());
      return 1;
    }
  }
  return 0;
}
}  // namespace

int SaveV1Command(const std::string& path) { return Run(path, {{"writing the ID3v1 record", &IVellumTag::SaveV1Tag}}); }

int StripCommand(const std::string& path, const std::vector<std::string>& options) {
  bool v1 = false, v2 = false;
  for (const std::string& option : options) {
    if (option == "--v1" || option == "--all") v1 = true;
    if (option == "--v2" || option == "--all") v2 = true;
    if (option != "--v1" && option != "--v2" && option != "--all") {
      std::fprintf(stderr, "vellum: unknown option %s (use --v1, --v2 or --all)\n", option.c_str());
      return 2;
    }
  }
  if (!v1 && !v2) {
    std::fprintf(stderr, "vellum: say which tags to strip: --v1, --v2 or --all\n");
    return 2;
  }
  std::vector<std::pair<const char*, HRESULT (STDMETHODCALLTYPE IVellumTag::*)()>> steps;
  if (v1) steps.push_back({"stripping the ID3v1 tag", &IVellumTag::StripV1Tag});
  if (v2) steps.push_back({"stripping the ID3v2 tag", &IVellumTag::StripV2Tag});
  return Run(path, steps);
}
