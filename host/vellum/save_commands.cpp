/*
 * Parses the save-v1 and strip commands and turns each into a list of steps that Run applies to
 * the files. Run hands the steps to a SaveGroup, lets RunBatch add each opened tag to it, and
 * commits the group at the end, so most write failures surface through the steps' callbacks and
 * not from the batch itself. Usage and file list errors return 2 before any file is touched.
 */
#include "host/vellum/save_commands.h"

#include <cstdio>

#include "host/vellum/command_line.h"
#include "host/vellum/file_batch.h"
#include "host/vellum/save_group.h"
#include "host/vellum/tag_session.h"
#include "host/vellum/usage_texts.h"

namespace {
// A write of every file, with how it is told: "it could not be <done>".
struct Step {
  const char* done;
  eVellumTagWrites write;
  HRESULT (STDMETHODCALLTYPE IVellumTag::*alone)();
};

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
  // The files' writes are made together, a step at a time, their flushes shared.
  std::vector<SaveGroup::Step> groupSteps;
  for (const Step& step : steps)
    groupSteps.push_back({step.write, step.alone, [done = step.done](const std::string& path, const std::string& why) {
                            std::fprintf(stderr, "vellum: %s: it could not be %s: %s\n", path.c_str(), done,
                                         why.c_str());
                          }});
  SaveGroup group(groupSteps);
  // A dry run leaves the group empty: the callback below prints the steps instead of adding the
  // file, and Commit then has nothing to write.
  if (!line.dryRun) WriteBatchTogether(group, settings);
  const int status = RunBatch(files, settings, [&](IVellumTag* tag, const std::string& path) {
    if (!line.dryRun) {
      group.Add(tag, path, steps.size());
      return true;
    }
    for (const Step& step : steps) std::printf("%s: would be %s\n", path.c_str(), step.done);
    return true;
  });
  // Files of the last, partly filled chunk are written here, so this must follow the batch. A
  // failed write turns even a successful batch status into 1.
  return group.Commit() ? status : 1;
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
  return Run(line, {{"given the ID3v1 record built from the properties", VELLUM_SAVE_V1_TAG, &IVellumTag::SaveV1Tag}});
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
  // With both tags chosen the ID3v1 strip is step 0 and the ID3v2 strip step 1; a file whose first
  // strip fails does not get the second.
  if (line.v1) steps.push_back({"stripped of its ID3v1 tag", VELLUM_STRIP_V1_TAG, &IVellumTag::StripV1Tag});
  if (line.v2) steps.push_back({"stripped of its ID3v2 tag", VELLUM_STRIP_V2_TAG, &IVellumTag::StripV2Tag});
  return Run(line, steps);
}
