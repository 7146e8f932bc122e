/*
 * Saves the ID3v2 tag of each file in the version asked for. The version is settled before any
 * file is opened; then the batch skips files already in it, and for the others binds TagVersion by
 * name, puts the number and saves through a SaveSession. The saves are gathered in one SaveGroup,
 * so the outcome is known only after its Commit.
 */
#include "host/vellum/convert_command.h"

#include <qbplatform.h>
#include <atlbase.h>

#include <cstdio>
#include <optional>

#include "host/automation/automation_text.h"
#include "host/automation/invoke_member.h"
#include "host/vellum/command_line.h"
#include "host/vellum/file_batch.h"
#include "host/vellum/file_command.h"
#include "host/vellum/host_text.h"
#include "host/vellum/save_group.h"
#include "host/vellum/tag_saving.h"
#include "host/vellum/tag_versions.h"
#include "host/vellum/usage_texts.h"

namespace {
// TagVersion by name: the interface that has it (IVellumTag2) need not be the one this
// host was built with.
class TagVersionMember {
 public:
  // False, with `error` set, when the tag object has no such member.
  bool Bind(IVellumTag* tag, std::string& error) {
    // Put uses the object and the member's id that are stored here, so it may be called only after
    // this has returned true.
    if (FAILED(tag->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&m_object))) || !m_object) {
      error = "the tag object has no IDispatch";
      return false;
    }
    InvokeFailure failure;
    std::optional<DISPID> id = FindMember(m_object, OLESTR("TagVersion"), failure);
    if (!id) {
      error = "this server has no TagVersion, so it cannot convert a tag between versions";
      return false;
    }
    m_id = *id;
    return true;
  }
  HRESULT Put(LONG version, std::string& error) {
    // No ordinary arguments, just the assigned value, as a property put needs.
    DispatchArguments arguments(0, true);
    arguments.Assigned().vt = VT_I4;
    arguments.Assigned().lVal = version;
    InvokeFailure failure;
    if (InvokeMember(m_object, m_id, DISPATCH_PROPERTYPUT, arguments, nullptr, failure)) return S_OK;
    // The server's own description is preferred; the status code is turned into text only when
    // there is none.
    const std::string description = failure.record ? Utf8Of(failure.record->description) : std::string();
    error = description.empty() ? "the TagVersion put failed (" + StatusText(failure.status) + ")" : description;
    return failure.status;
  }

 private:
  CComPtr<IDispatch> m_object;
  DISPID m_id = DISPID_UNKNOWN;
};

// The number alone is accepted too: "2.4" and "4" both give 4. Other texts give nothing, which the
// command treats like a missing --to.
std::optional<LONG> VersionNamed(const std::string& text) {
  if (text == "2.3" || text == "3") return 3;
  if (text == "2.4" || text == "4") return 4;
  return std::nullopt;
}
}  // namespace

int ConvertCommand(const std::vector<std::string>& arguments) {
  FileCommand command;
  if (std::optional<int> usage = StartFileCommand(CommandKind::Convert, "convert", arguments, command)) return *usage;
  const FileCommandLine& line = command.line;
  const std::optional<LONG> version = line.to ? VersionNamed(*line.to) : std::nullopt;
  if (!version) return FileCommandUsageError("convert", "convert: say --to 2.3 or --to 2.4");
  const std::string wanted = "ID3v2." + std::to_string(*version);
  SaveSettings save;
  save.dryRun = line.dryRun;
  save.keepV1 = true;
  save.version = wanted;
  BatchSettings& settings = command.settings;
  settings.linkFailureSuffix = "; nothing was changed";
  // Runs for a tag object before its files are worked on, and stores the answer in the settings
  // that the sessions use.
  settings.prepare = [&](IVellumTag* tag) { save.deferred = DeferSaves(tag); };
  // The files' saves are made together, their flushes shared; each conversion is told once
  // its file's save is durable.
  SaveGroup group;
  SaveBatchTogether(group, save, settings);
  const int status = RunBatch(command.files, settings, [&](IVellumTag* tag, const std::string& path) {
    // Compared as text, so the name built above must have the form ReadTagVersions returns, such
    // as "ID3v2.4". An empty one means the file has no such tag, and the conversion goes ahead.
    const std::string current = ReadTagVersions(path).v2;
    if (current == wanted) {
      std::printf("%s: already %s\n", path.c_str(), wanted.c_str());
      return true;
    }
    std::string error;
    TagVersionMember member;
    if (!member.Bind(tag, error)) {
      std::fprintf(stderr, "vellum: %s: %s; nothing was changed\n", path.c_str(), error.c_str());
      return false;
    }
    // Opened after the member is bound and before the put. A failed put returns without calling
    // Save.
    SaveSession session(tag, path, save);
    if (FAILED(member.Put(*version, error))) {
      std::fprintf(stderr, "vellum: %s: %s; nothing was changed\n", path.c_str(), error.c_str());
      return false;
    }
    // Handed to Save instead of printed here, because the change is not yet durable.
    const std::string done =
        (save.dryRun ? "  " : "") + path + ": " + (current.empty() ? "no ID3v2 tag" : current) + " -> " + wanted + "\n";
    return session.Save(done);
  });
  // A failed commit gives 1 even when every file went well in the batch.
  return group.Commit() ? status : 1;
}
