// How the commands that edit tags end each file: one save of the ID3v2 tag, the ID3v1
// record a file has rewritten in step from the new properties (unless --no-v1), or with
// --dry-run only what would be written. The edits are made with deferred saves, so a
// failure before the save leaves the file unchanged.
#pragma once
#include <string>

#include "Quenbrook_h.h"

class SaveGroup;

struct SaveSettings {
  bool dryRun = false;
  bool keepV1 = false;    // --no-v1
  bool deferred = false;  // whether the tag object defers its saves
  // The version the save writes, for --dry-run; empty: the version of the file's tag.
  std::string version;
  // Where the saves go to be made together with the batch's others (host/vellum/save_group.h);
  // null: each file is saved at once. The batch gives each file a tag object of its own.
  SaveGroup* group = nullptr;
};

// Turns the tag object's deferred saves on; whether it took them.
bool DeferSaves(IVellumTag* tag);

// Made right after the file is linked, before its edits.
class SaveSession {
 public:
  SaveSession(IVellumTag* tag, const std::string& path, const SaveSettings& settings);
  // After the edits: saves (or says what would be saved, or hands the save to the group);
  // false when a write failed, with its message printed. `done` is printed before a save
  // alone, and after a group's save once it is durable.
  bool Save(const std::string& done = {});

 private:
  IVellumTag* m_tag;
  std::string m_path;
  SaveSettings m_settings;
  bool m_hadV1 = false;
};
