// Runs one command over many files in one process: one tag object, made on the first file
// and reused with Clear and Link for every file (or one per file, when asked). A file that fails gets its message with
// its name on standard error and the others go on.
#pragma once
#include <atlbase.h>

#include <functional>
#include <string>
#include <vector>

#include "Quenbrook_h.h"

struct BatchSettings {
  bool recursive = false;
  bool quiet = false;
  // Refuse files the server cannot read (it would link them as an empty tag).
  bool checkReadable = true;
  // Appended to the message of a file that could not be linked ("; nothing was changed").
  std::string linkFailureSuffix;
  // Called on each new tag object before its first file (e.g. to defer its saves).
  std::function<void(IVellumTag*)> prepare;
  // A new tag object for every file, for work that keeps the file's object (a group of
  // saves made together, host/vellum/save_group.h).
  bool tagPerFile = false;
  // Called with each file's path just before it is linked.
  std::function<void(const std::string&)> beforeLink;
};

// The work on one linked file; false when it failed (it has printed why).
using FileWork = std::function<bool(IVellumTag* tag, const std::string& path)>;

// The operands (files, and with `recursive` directories searched for MP3 files) run
// through `work`. Exit status: 0 when every file succeeded, 1 otherwise.
int RunBatch(const std::vector<std::string>& operands, const BatchSettings& settings, const FileWork& work);

// Whether several files are meant: more than one operand, or a folder search.
bool IsMany(const std::vector<std::string>& operands, bool recursive);
