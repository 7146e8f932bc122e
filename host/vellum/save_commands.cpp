#include "host/vellum/save_commands.h"

#include <cstdio>

#include "host/vellum/command_line.h"
#include "host/vellum/file_batch.h"
#include "host/vellum/tag_session.h"
#include "host/vellum/usage_texts.h"

namespace {
using Step = std::pair<const char*, HRESULT (STDMETHODCALLTYPE IVellumTag::*)()>;

int Run(const FileCommandLine& line, const std::vector<Step>& steps) {
  std::vector<std::string> files = line.operands;
  std::string listError;
  if (!ReadListedFiles(line, files, listError)) {
    std::fprintf(stderr, "vellum: %s\n", listError.c_str());
    return 2;
  }
  BatchSettings settings;
  settings.recursive = line.recursive;
  settings.quiet = line.quiet;
  return RunBatch(files, settings, [&](IVellumTag* tag, const std::string& path) {
    for (const Step& step : steps) {
      if (line.dryRun) {
        std::printf("%s: would be %s\n", path.c_str(), step.first);
        continue;
      }
      HRESULT hr = (tag->*step.second)();
      if (FAILED(hr)) {
        std::fprintf(stderr, "vellum: %s: it could not be %s: %s\n", path.c_str(), step.first,
                     WriteFailureText(path, hr).c_str());
        return false;
      }
    }
    return true;
  });
}

int UsageError(const char* command) {
  std::fputs(CommandUsage(command).c_str(), stderr);
  return 2;
}
}  // namespace

int SaveV1Command(const std::vector<std::string>& arguments) {
  FileCommandLine line = ParseFileCommandLine(CommandKind::SaveV1, arguments);
  if (!line.error.empty()) std::fprintf(stderr, "vellum: save-v1: unknown option '%s'\n", line.error.c_str());
  if (!line.error.empty() || (line.operands.empty() && !line.filesFrom)) return UsageError("save-v1");
  return Run(line, {{"given the ID3v1 record built from the properties", &IVellumTag::SaveV1Tag}});
}

int StripCommand(const std::vector<std::string>& arguments) {
  FileCommandLine line = ParseFileCommandLine(CommandKind::Strip, arguments);
  if (!line.error.empty()) {
    std::fprintf(stderr, "vellum: unknown option %s (use --v1, --v2 or --all)\n", line.error.c_str());
    return 2;
  }
  if (line.operands.empty() && !line.filesFrom) return UsageError("strip");
  if (!line.v1 && !line.v2) {
    std::fprintf(stderr, "vellum: say which tags to strip: --v1, --v2 or --all\n");
    return 2;
  }
  std::vector<Step> steps;
  if (line.v1) steps.push_back({"stripped of its ID3v1 tag", &IVellumTag::StripV1Tag});
  if (line.v2) steps.push_back({"stripped of its ID3v2 tag", &IVellumTag::StripV2Tag});
  return Run(line, steps);
}
