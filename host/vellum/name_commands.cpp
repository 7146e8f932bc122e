/*
 * Renames files after their tags, or fills tags from file names, with one format read in both
 * directions. Both commands parse the command line and format once through StartNameCommand, then
 * hand RunBatch a function that handles one file and returns whether it succeeded. Renaming acts
 * on the file at once, while from-name works on deferred saves that a shared SaveGroup commits
 * after the batch.
 */
#include "host/vellum/name_commands.h"

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/vellum/command_line.h"
#include "host/vellum/file_batch.h"
#include "host/vellum/file_command.h"
#include "host/vellum/name_format.h"
#include "host/vellum/set_command.h"
#include "host/vellum/save_group.h"
#include "host/vellum/tag_saving.h"
#include "host/vellum/usage_texts.h"

namespace {
// The three parts joined in this order give the path back, which is how RenameCommand swaps only
// the stem.
struct NamedFile {
  std::string folder;     // with its '/', or empty
  std::string stem;       // the name without its extension
  std::string extension;  // with its '.', or empty
};

// "/music/a.b.mp3" becomes "/music/", "a.b" and ".mp3": only the last dot counts.
NamedFile SplitName(const std::string& path) {
  const size_t slash = path.rfind('/');
  NamedFile named{slash == std::string::npos ? std::string() : path.substr(0, slash + 1),
                  path.substr(slash == std::string::npos ? 0 : slash + 1),
                  {}};
  const size_t dot = named.stem.rfind('.');
  // A dot at position 0 starts a hidden file's name, not an extension, so ".mp3" is all stem.
  if (dot != std::string::npos && dot > 0) {
    named.extension = named.stem.substr(dot);
    named.stem.resize(dot);
  }
  return named;
}

// The command line of rename and from-name with its format, or the exit status of a usage
// error.
struct NameCommand {
  FileCommand command;
  std::vector<NamePiece> pieces;
};
// Returns nullopt when `parsed` is ready to use. A bad option, a missing format and a malformed
// format all end here, before any file of the batch is worked on.
std::optional<int> StartNameCommand(CommandKind kind, const char* name, const std::vector<std::string>& arguments,
                                    NameCommand& parsed) {
  if (std::optional<int> usage = StartFileCommand(kind, name, arguments, parsed.command)) return usage;
  const std::optional<std::string>& format = parsed.command.line.format;
  if (!format) return FileCommandUsageError(name, std::string(name) + ": say how with --format FORMAT");
  std::string error;
  std::optional<std::vector<NamePiece>> pieces = ParseNameFormat(*format, error);
  if (!pieces) return FileCommandUsageError(name, error);
  parsed.pieces = std::move(*pieces);
  return std::nullopt;
}
}  // namespace

int RenameCommand(const std::vector<std::string>& arguments) {
  NameCommand parsed;
  if (std::optional<int> usage = StartNameCommand(CommandKind::Rename, "rename", arguments, parsed)) return *usage;
  const FileCommandLine& line = parsed.command.line;
  return RunBatch(parsed.command.files, parsed.command.settings, [&](IVellumTag* tag, const std::string& path) {
    std::string error;
    std::optional<std::string> name = FormatName(tag, parsed.pieces, error);
    if (!name) {
      std::fprintf(stderr, "vellum: %s: %s; not renamed\n", path.c_str(), error.c_str());
      return false;
    }
    const NamedFile old = SplitName(path);
    const std::string target = old.folder + *name + old.extension;
    // A file that already has its name is a success without output. Without this test the rename
    // below would fail with EEXIST, as the target is the file itself.
    if (target == path) return true;
    std::printf("%s -> %s\n", path.c_str(), target.c_str());
    // A dry run ends with the printed line; whether the target is taken is learnt only from the
    // rename.
    if (line.dryRun) return true;
    // Never over a file that is there, however the race with another program goes.
    if (renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
      // EEXIST also comes up when two files of a batch make the same name: the first takes it and
      // the second is left as it was.
      std::fprintf(stderr, "vellum: %s: cannot rename it to %s: %s\n", path.c_str(), target.c_str(),
                   errno == EEXIST ? "that file exists" : std::strerror(errno));
      return false;
    }
    return true;
  });
}

int FromNameCommand(const std::vector<std::string>& arguments) {
  NameCommand parsed;
  if (std::optional<int> usage = StartNameCommand(CommandKind::FromName, "from-name", arguments, parsed)) return *usage;
  const FileCommandLine& line = parsed.command.line;
  SaveSettings save;
  save.dryRun = line.dryRun;
  save.keepV1 = line.noV1;
  BatchSettings& settings = parsed.command.settings;
  settings.linkFailureSuffix = "; nothing was changed";
  // The result of DeferSaves is kept in `save`, which the function below checks before it sets any
  // value. The lambda holds `save` by reference, so `save` has to outlive the batch.
  settings.prepare = [&](IVellumTag* tag) { save.deferred = DeferSaves(tag); };
  // The files' saves are made together, their flushes shared.
  SaveGroup group;
  SaveBatchTogether(group, save, settings);
  const int status = RunBatch(parsed.command.files, settings, [&](IVellumTag* tag, const std::string& path) {
    // The name is parsed before a session exists, so a name of another form leaves the tag alone.
    std::optional<std::vector<std::string>> keys = ParseName(SplitName(path).stem, parsed.pieces);
    if (!keys) {
      std::fprintf(stderr, "vellum: %s: its name does not have the form %s; nothing was changed\n", path.c_str(),
                   line.format->c_str());
      return false;
    }
    if (!save.deferred) {
      std::fprintf(stderr, "vellum: %s: the server cannot defer saves; nothing was changed\n", path.c_str());
      return false;
    }
    // The session is opened before SetKeys changes the tag; an error from SetKeys returns without
    // calling Save.
    SaveSession session(tag, path, save);
    const std::string error = SetKeys(tag, *keys, save.dryRun);
    if (!error.empty()) {
      std::fprintf(stderr, "vellum: %s: %s; nothing was changed\n", path.c_str(), error.c_str());
      return false;
    }
    return session.Save();
  });
  // Commit runs whatever the batch returned, so the files that did succeed are still committed. If
  // it fails the status is 1, even when each file's function returned true.
  return group.Commit() ? status : 1;
}
