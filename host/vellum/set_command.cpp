#include "host/vellum/set_command.h"

#include <qbplatform.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <optional>

#include "host/vellum/command_line.h"
#include "host/vellum/field_values.h"
#include "host/vellum/file_batch.h"
#include "host/vellum/frame_edits.h"
#include "host/vellum/frame_keys.h"
#include "host/vellum/host_text.h"
#include "host/vellum/property_names.h"
#include "host/vellum/set_counters.h"
#include "host/vellum/save_group.h"
#include "host/vellum/tag_reading.h"
#include "host/vellum/tag_saving.h"
#include "host/vellum/tag_session.h"
#include "host/vellum/usage_texts.h"

namespace {
struct Assignment {
  HostProperty property;
  std::string text{};  // as given, for the text properties
  LONG number = 0;     // Track and Genre
  // Play counts, ratings and dated values (host/vellum/set_counters.h), with their key.
  std::optional<CounterAssignment> counter{};
  std::string counterKey{};
  // A frame key (host/vellum/frame_keys.h), or a property given several values.
  std::optional<FrameEdit> frame{};
  // Genre given more than once: every genre, in order.
  std::vector<LONG> genres{};
};

// The key as messages name it.
std::string KeyName(const Assignment& assignment) {
  if (assignment.counter) return assignment.counterKey;
  if (assignment.frame) return assignment.frame->key.shown;
  return PropertyName(assignment.property);
}

// The assignment `argument` stands for, or a message saying what is wrong with it.
std::optional<Assignment> ParseAssignment(const std::string& argument, std::string& error) {
  size_t equals = argument.find('=');
  if (equals == std::string::npos) {
    error = "'" + argument + "' is not KEY=VALUE";
    return std::nullopt;
  }
  std::string key = argument.substr(0, equals);
  if (IsCounterKey(argument)) {
    std::optional<CounterAssignment> counter = ParseCounterAssignment(argument, error);
    if (!counter) return std::nullopt;
    Assignment assignment{HostProperty::Title};
    assignment.counter = counter;
    assignment.counterKey = key;
    return assignment;
  }
  std::optional<HostProperty> property = PropertyNamed(key);
  const std::string value = argument.substr(equals + 1);
  // Track=3/12 sets the total too: a number with its total is the frame's text.
  if (property && RowOf(*property).kind == PropertyKind::Number && value.find('/') != std::string::npos)
    property.reset();
  if (!property) {
    std::string keyError;
    std::optional<FrameKey> frame = ParseFrameKey(key, keyError);
    if (!frame) {
      error = !keyError.empty() ? keyError : "unknown key '" + key + "' (see vellum set --help and vellum frames)";
      return std::nullopt;
    }
    FrameEdit edit{*frame, {value}, {}};
    if (!CheckFrameValue(edit.key, value, edit.mime, error)) return std::nullopt;
    Assignment assignment{HostProperty::Title};
    assignment.frame = std::move(edit);
    return assignment;
  }
  Assignment assignment{*property, value};
  const PropertyKind kind = RowOf(*property).kind;
  if (kind == PropertyKind::Number) {
    std::optional<LONG> track = ParseTrack(assignment.text);
    if (!track) {
      error = std::string(RowOf(*property).name) + " '" + assignment.text + "' is not a number from 0 to 2147483647";
      return std::nullopt;
    }
    assignment.number = *track;
  } else if (kind == PropertyKind::Genre) {
    std::optional<LONG> genre = ParseGenre(assignment.text);
    if (!genre) {
      error = std::string(RowOf(*property).name) + " '" + assignment.text +
              "' is neither a number from 0 to 147 nor a genre name";
      return std::nullopt;
    }
    assignment.number = *genre;
  }
  return assignment;
}

// Several genres as the numbers in one text ("(17)(8)"), which other readers read as as
// many genres.
std::string ApplyGenres(IVellumTag* tag, const std::vector<LONG>& genres) {
  HRESULT hr = tag->put_Genre(genres.front());
  if (FAILED(hr)) return FailureText(hr);
  CComPtr<IVellumFrame> frame;
  hr = tag->FindFrame(ID3_CONTENTTYPE, VARIANT_FALSE, &frame);
  if (FAILED(hr) || !frame) return "the genre frame cannot be found after the put";
  std::string text;
  for (LONG genre : genres) text += "(" + std::to_string(genre) + ")";
  return PutTexts(frame, ID3_FIELD_TEXT, {text});
}

HRESULT Apply(IVellumTag* tag, const Assignment& assignment) {
  if (assignment.counter) return ApplyCounterAssignment(tag, *assignment.counter);
  const PropertyRow& row = RowOf(assignment.property);
  if (row.kind != PropertyKind::Text) return (tag->*row.putNumber)(assignment.number);
  OleString wide = Utf16(assignment.text);
  CComBSTR text(wide.c_str());
  if (!text) return E_OUTOFMEMORY;
  return (tag->*row.putText)(text);
}

// Files and keys: after "--" every argument is a key; without it the keys begin at the
// first argument after the first file that has a '=' and is not an existing file.
bool IsAssignment(const std::string& operand) {
  struct stat info;
  return operand.find('=') != std::string::npos && stat(operand.c_str(), &info) != 0;
}

// Keys first (operands that are KEY=VALUE and not existing files, then the files, as xargs
// appends them), or files first (the first operand is a file, the keys begin at the first
// later assignment). "--" keeps the two apart: the side before it that is all assignments
// is the keys.
void SplitFilesAndKeys(const FileCommandLine& line, std::vector<std::string>& files, std::vector<std::string>& keys) {
  const std::vector<std::string>& operands = line.operands;
  const bool keysFirst = !operands.empty() && IsAssignment(operands.front());
  if (line.afterSeparator) {
    const bool allKeys = keysFirst && std::all_of(operands.begin(), operands.end(), IsAssignment);
    files = allKeys ? *line.afterSeparator : operands;
    keys = allKeys ? operands : *line.afterSeparator;
    return;
  }
  size_t first = keysFirst ? 0 : std::min<size_t>(1, operands.size());
  while (first < operands.size() && IsAssignment(operands[first]) == keysFirst) ++first;
  if (keysFirst) {
    keys.assign(operands.begin(), operands.begin() + static_cast<std::ptrdiff_t>(first));
    files.assign(operands.begin() + static_cast<std::ptrdiff_t>(first), operands.end());
  } else {
    files.assign(operands.begin(), operands.begin() + static_cast<std::ptrdiff_t>(first));
    keys.assign(operands.begin() + static_cast<std::ptrdiff_t>(first), operands.end());
  }
}

int UsageError(const std::string& message) {
  if (!message.empty()) std::fprintf(stderr, "vellum: %s\n", message.c_str());
  std::fputs(CommandUsage("set").c_str(), stderr);
  return 2;
}

// Applies one assignment; empty when it was made, else why not.
std::string ApplyAssignment(IVellumTag* tag, const Assignment& assignment) {
  if (assignment.frame) return ApplyFrameEdit(tag, *assignment.frame);
  if (assignment.genres.size() > 1) return ApplyGenres(tag, assignment.genres);
  HRESULT hr = Apply(tag, assignment);
  return FAILED(hr) ? FailureText(hr) : std::string();
}

std::string Quoted(const std::vector<std::string>& values) {
  if (values.empty()) return "(none)";
  std::string text;
  for (const std::string& value : values) text += (text.empty() ? "\"" : " \"") + value + "\"";
  return text;
}

// What the key holds before the edit, for --dry-run.
std::string OldValue(IVellumTag* tag, const Assignment& assignment) {
  if (assignment.frame) return Quoted(CurrentFrameValues(tag, assignment.frame->key));
  if (assignment.counter) return "(as the tag holds it)";
  const PropertyReading reading = ReadProperty(tag, assignment.property);
  if (FAILED(reading.status)) return "?";
  if (RowOf(assignment.property).kind != PropertyKind::Text) return PropertyValueText(reading);
  return reading.text ? Quoted({PropertyValueText(reading)}) : "(none)";
}

std::string NewValue(const Assignment& assignment) {
  if (assignment.frame && assignment.frame->key.kind == FrameKeyKind::Cover)
    return assignment.frame->values.back() + " (" + assignment.frame->mime + ")";
  if (assignment.frame) return Quoted(assignment.frame->values);
  if (assignment.genres.size() > 1) {
    std::string text;
    for (LONG genre : assignment.genres) text += (text.empty() ? "" : ", ") + GenreText(genre);
    return text;
  }
  switch (RowOf(assignment.property).kind) {
    case PropertyKind::Genre: return GenreText(assignment.number);
    case PropertyKind::Number: return std::to_string(assignment.number);
    case PropertyKind::Text: return Quoted({assignment.text});
  }
  return Quoted({assignment.text});
}

struct SetPlan {
  std::vector<FrameDeletion> deletions;
  std::vector<Assignment> assignments;
  SaveSettings save;
};

// The puts in order, each with its change printed on a dry run; empty, or why one failed.
std::string ApplyAssignments(IVellumTag* tag, const std::vector<Assignment>& assignments, bool dryRun) {
  for (const Assignment& assignment : assignments) {
    const std::string old = dryRun ? OldValue(tag, assignment) : std::string();
    const std::string error = ApplyAssignment(tag, assignment);
    if (!error.empty()) return "setting " + KeyName(assignment) + " failed: " + error;
    if (dryRun) std::printf("  %s: %s -> %s\n", KeyName(assignment).c_str(), old.c_str(), NewValue(assignment).c_str());
  }
  return {};
}

// The deletions, the puts, then the save. False when one failed; with deferred saves the
// file is then unchanged.
bool SetOne(IVellumTag* tag, const std::string& path, const SetPlan& plan) {
  const bool dryRun = plan.save.dryRun;
  const char* unchanged = plan.save.deferred ? "; nothing was changed" : "";
  SaveSession session(tag, path, plan.save);
  if (!plan.deletions.empty()) {
    std::string error;
    const int removed = ApplyDeletions(tag, plan.deletions, error);
    if (removed < 0) {
      std::fprintf(stderr, "vellum: %s: %s%s\n", path.c_str(), error.c_str(), unchanged);
      return false;
    }
    if (dryRun) std::printf("  delete: %d frame%s\n", removed, removed == 1 ? "" : "s");
  }
  const std::string error = ApplyAssignments(tag, plan.assignments, dryRun);
  if (!error.empty()) {
    std::fprintf(stderr, "vellum: %s: %s%s\n", path.c_str(), error.c_str(), unchanged);
    return false;
  }
  return session.Save();
}

// A key given again adds its values to the first (several artists, genres, ...); the
// keys that hold one value refuse a second. Play counts and dated values apply in turn.
bool AddAssignment(std::vector<Assignment>& assignments, Assignment assignment, std::string& error) {
  if (assignment.counter) {
    assignments.push_back(std::move(assignment));
    return true;
  }
  for (Assignment& earlier : assignments) {
    if (earlier.counter) continue;
    const bool sameFrame = earlier.frame && assignment.frame && SameFrame(earlier.frame->key, assignment.frame->key);
    // A property given before (its values perhaps already gathered as its frame's).
    const bool sameProperty = !assignment.frame && earlier.property == assignment.property &&
                              (!earlier.frame || earlier.frame->key.shown == PropertyName(earlier.property));
    if (!sameFrame && !sameProperty) continue;
    if (sameProperty && RowOf(earlier.property).kind == PropertyKind::Genre) {
      if (earlier.genres.empty()) earlier.genres.push_back(earlier.number);
      earlier.genres.push_back(assignment.number);
      return true;
    }
    if (sameProperty && RowOf(earlier.property).frame != ID3_NOFRAME) {
      FrameKey key;
      key.id = RowOf(earlier.property).frame;
      key.shown = PropertyName(earlier.property);
      earlier.frame = FrameEdit{key, {earlier.text}, {}};
    }
    if (earlier.frame && earlier.frame->key.kind == FrameKeyKind::Text && assignment.frame) {
      earlier.frame->values.push_back(assignment.frame->values.back());
      return true;
    }
    if (earlier.frame && earlier.frame->key.kind == FrameKeyKind::Text && !assignment.frame) {
      earlier.frame->values.push_back(assignment.text);
      return true;
    }
    error = KeyName(assignment) + " is given twice, and it holds one value";
    return false;
  }
  assignments.push_back(std::move(assignment));
  return true;
}
}  // namespace

std::string SetKeys(IVellumTag* tag, const std::vector<std::string>& keys, bool dryRun) {
  std::vector<Assignment> assignments;
  for (const std::string& argument : keys) {
    std::string error;
    std::optional<Assignment> assignment = ParseAssignment(argument, error);
    if (!assignment || !AddAssignment(assignments, std::move(*assignment), error)) return error;
  }
  return ApplyAssignments(tag, assignments, dryRun);
}

int SetCommand(const std::vector<std::string>& arguments) {
  FileCommandLine line = ParseFileCommandLine(CommandKind::Set, arguments);
  if (!line.error.empty()) return UsageError("set: unknown option '" + line.error + "'");
  std::vector<std::string> files, keys;
  SplitFilesAndKeys(line, files, keys);
  std::string listError;
  if (!ReadListedFiles(line, files, listError)) {
    std::fprintf(stderr, "vellum: %s; nothing was changed\n", listError.c_str());
    return 2;
  }
  if (files.empty()) return UsageError("");
  if (keys.empty() && line.deletions.empty()) {
    // "set FILE WORD": the last word was meant as a key.
    if (files.size() > 1) {
      std::fprintf(stderr, "vellum: '%s' is not KEY=VALUE; nothing was changed\n", files.back().c_str());
      return 2;
    }
    return UsageError("");
  }
  SetPlan plan;
  plan.save.dryRun = line.dryRun;
  plan.save.keepV1 = line.noV1;
  for (const std::string& list : line.deletions) {
    std::string error;
    std::optional<std::vector<FrameDeletion>> deletions = ParseDeletions(list, error);
    if (!deletions) {
      std::fprintf(stderr, "vellum: %s; nothing was changed\n", error.c_str());
      return 2;
    }
    plan.deletions.insert(plan.deletions.end(), deletions->begin(), deletions->end());
  }
  for (const std::string& argument : keys) {
    std::string error;
    std::optional<Assignment> assignment = ParseAssignment(argument, error);
    if (!assignment || !AddAssignment(plan.assignments, std::move(*assignment), error)) {
      std::fprintf(stderr, "vellum: %s; nothing was changed\n", error.c_str());
      return 2;
    }
  }
  bool& deferred = plan.save.deferred;
  BatchSettings settings;
  settings.recursive = line.recursive;
  settings.quiet = line.quiet;
  settings.linkFailureSuffix = "; nothing was changed";
  // One write per file: the puts change the tag in memory and SaveV2Tag writes them all.
  settings.prepare = [&](IVellumTag* tag) { deferred = DeferSaves(tag); };
  // The files' saves are made together, their flushes shared.
  SaveGroup group;
  SaveBatchTogether(group, plan.save, settings);
  const int status = RunBatch(files, settings, [&](IVellumTag* tag, const std::string& path) {
    // A dry run changes the tag in memory only, so its saves must be deferred; so must the
    // saves of a group.
    if (!deferred) {
      if (plan.save.dryRun) {
        std::fprintf(stderr, "vellum: %s: the server cannot defer saves, so --dry-run cannot be done\n", path.c_str());
        return false;
      }
      plan.save.group = nullptr;
    }
    return SetOne(tag, path, plan);
  });
  return group.Commit() ? status : 1;
}
