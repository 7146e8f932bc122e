/*
 * Copies the frames of the first file into each of the others. The source is linked once and stays
 * open for the whole batch, in which each destination gets the frames through CopyFrames and is
 * saved through a SaveSession. The saves share one SaveGroup, committed at the end.
 */
#include "host/vellum/copy_command.h"

#include <qbplatform.h>
#include <atlbase.h>

#include <cstdio>

#include "host/vellum/command_line.h"
#include "host/vellum/file_batch.h"
#include "host/vellum/file_command.h"
#include "host/vellum/frame_edits.h"
#include "host/vellum/save_group.h"
#include "host/vellum/tag_saving.h"
#include "host/vellum/tag_session.h"
#include "host/vellum/usage_texts.h"

int CopyCommand(const std::vector<std::string>& arguments) {
  FileCommand command;
  if (std::optional<int> usage = StartFileCommand(CommandKind::Copy, "copy", arguments, command, 2)) return *usage;
  const FileCommandLine& line = command.line;
  std::vector<std::string>& files = command.files;
  // A copy of the name, since the erase below moves the other entries down. Only destinations
  // remain for the batch.
  const std::string source = files.front();
  files.erase(files.begin());
  TagSession from(source);
  if (!from.Ok()) {
    std::fprintf(stderr, "vellum: %s; nothing was changed\n", from.Error().c_str());
    return 1;
  }
  SaveSettings save;
  save.dryRun = line.dryRun;
  save.keepV1 = line.noV1;
  BatchSettings& settings = command.settings;
  settings.linkFailureSuffix = "; nothing was changed";
  settings.prepare = [&](IVellumTag* tag) { save.deferred = DeferSaves(tag); };
  // The files' saves are made together, their flushes shared.
  SaveGroup group;
  SaveBatchTogether(group, save, settings);
  const int status = RunBatch(files, settings, [&](IVellumTag* tag, const std::string& path) {
    // Checked before the first frame is copied: without deferred saves a copy that failed halfway
    // could already have reached the file.
    if (!save.deferred) {
      std::fprintf(stderr, "vellum: %s: the server cannot defer saves; nothing was changed\n", path.c_str());
      return false;
    }
    SaveSession session(tag, path, save);
    std::string error;
    const int copied = CopyFrames(from.Tag(), tag, error);
    // A negative count means failure, with the reason in error; zero is a valid result.
    if (copied < 0) {
      std::fprintf(stderr, "vellum: %s: copying from %s failed: %s; nothing was changed\n", path.c_str(),
                   source.c_str(), error.c_str());
      return false;
    }
    if (save.dryRun) std::printf("  copy: %d frame%s from %s\n", copied, copied == 1 ? "" : "s", source.c_str());
    return session.Save();
  });
  return group.Commit() ? status : 1;
}
