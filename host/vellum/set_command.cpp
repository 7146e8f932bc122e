#include "host/vellum/set_command.h"

#include <qbplatform.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <optional>

#include "host/vellum/command_line.h"
#include "host/vellum/file_batch.h"
#include "host/vellum/host_text.h"
#include "host/vellum/property_names.h"
#include "host/vellum/set_counters.h"
#include "host/vellum/tag_session.h"
#include "host/vellum/usage_texts.h"

namespace {
struct Assignment {
  HostProperty property;
  std::string text{};  // as given, for the text properties
  LONG number = 0;   // Track and Genre
  // Play counts, ratings and dated values (host/vellum/set_counters.h), with their key.
  std::optional<CounterAssignment> counter{};
  std::string counterKey{};
};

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
  if (!property) {
    error = "unknown key '" + key + "' (Title, Artist, Album, Year, Comment, Track, Genre, "
            "PlayCount:ADDRESS, Popularity:ADDRESS, LastPlayed, TagCreated, PercentVolumeAdjust)";
    return std::nullopt;
  }
  Assignment assignment{*property, argument.substr(equals + 1)};
  if (*property == HostProperty::Track) {
    std::optional<LONG> track = ParseTrack(assignment.text);
    if (!track) {
      error = "Track '" + assignment.text + "' is not a number from 0 to 2147483647";
      return std::nullopt;
    }
    assignment.number = *track;
  } else if (*property == HostProperty::Genre) {
    std::optional<LONG> genre = ParseGenre(assignment.text);
    if (!genre) {
      error = "Genre '" + assignment.text + "' is neither a number from 0 to 147 nor a genre name";
      return std::nullopt;
    }
    assignment.number = *genre;
  }
  return assignment;
}

HRESULT Apply(IVellumTag* tag, const Assignment& assignment) {
  if (assignment.counter) return ApplyCounterAssignment(tag, *assignment.counter);
  if (assignment.property == HostProperty::Track) return tag->put_Track(assignment.number);
  if (assignment.property == HostProperty::Genre) return tag->put_Genre(assignment.number);
  OleString wide = Utf16(assignment.text);
  CComBSTR text(wide.c_str());
  if (!text) return E_OUTOFMEMORY;
  switch (assignment.property) {
    case HostProperty::Title: return tag->put_Title(text);
    case HostProperty::Artist: return tag->put_Artist(text);
    case HostProperty::Album: return tag->put_Album(text);
    case HostProperty::Year: return tag->put_Year(text);
    default: return tag->put_Comment(text);
  }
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

// The puts, then one save. False when one failed; with deferred saves the file is then
// unchanged.
bool SetOne(IVellumTag* tag, const std::string& path, const std::vector<Assignment>& assignments, bool deferred) {
  const char* unchanged = deferred ? "; nothing was changed" : "";
  for (const Assignment& assignment : assignments) {
    HRESULT hr = Apply(tag, assignment);
    if (FAILED(hr)) {
      const char* name = assignment.counter ? assignment.counterKey.c_str() : PropertyName(assignment.property);
      std::fprintf(stderr, "vellum: %s: setting %s failed: %s%s\n", path.c_str(), name, FailureText(hr).c_str(),
                   unchanged);
      return false;
    }
  }
  HRESULT hr = tag->SaveV2Tag();
  if (FAILED(hr)) {
    std::fprintf(stderr, "vellum: %s: saving the ID3v2 tag failed: %s\n", path.c_str(),
                 WriteFailureText(path, hr).c_str());
    return false;
  }
  return true;
}
}  // namespace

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
  if (keys.empty()) {
    // "set FILE WORD": the last word was meant as a key.
    if (files.size() > 1) {
      std::fprintf(stderr, "vellum: '%s' is not KEY=VALUE; nothing was changed\n", files.back().c_str());
      return 2;
    }
    return UsageError("");
  }
  std::vector<Assignment> assignments;
  for (const std::string& argument : keys) {
    std::string error;
    std::optional<Assignment> assignment = ParseAssignment(argument, error);
    if (!assignment) {
      std::fprintf(stderr, "vellum: %s; nothing was changed\n", error.c_str());
      return 2;
    }
    assignments.push_back(*assignment);
  }
  bool deferred = false;
  BatchSettings settings;
  settings.recursive = line.recursive;
  settings.quiet = line.quiet;
  settings.linkFailureSuffix = "; nothing was changed";
  // One write per file: the puts change the tag in memory and SaveV2Tag writes them all.
  settings.prepare = [&](IVellumTag* tag) {
    CComPtr<IVellumSaveMode> mode;
    if (SUCCEEDED(tag->QueryInterface(IID_IVellumSaveMode, reinterpret_cast<void**>(&mode))) && mode)
      deferred = SUCCEEDED(mode->put_DeferSaves(VARIANT_TRUE));
  };
  return RunBatch(files, settings, [&](IVellumTag* tag, const std::string& path) {
    return SetOne(tag, path, assignments, deferred);
  });
}
