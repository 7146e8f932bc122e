// The writes of a batch made together, a chunk of files at a time, through the tag's
// WriteTogether (reached by name through IDispatch; a server with only SaveTogether saves
// its ID3v2 tags that way, and one with neither is written file by file): each step of the
// group (the ID3v2 save, then the ID3v1 record; or the strips) is one group of the server's
// writer, whose flushes its files share, and a file is reported (its failure printed, or
// the line it was given) only once the chunk's writes are all durable. Each file of a chunk
// keeps a tag object of its own until then.
#pragma once
#include <qbplatform.h>
#include <atlbase.h>

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "Quenbrook_h.h"

class SaveGroup {
 public:
  // One write of every file of the chunk that takes it.
  struct Step {
    eVellumTagWrites write;
    // The same write of one file, for a server without WriteTogether.
    HRESULT (STDMETHODCALLTYPE IVellumTag::*alone)();
    // Prints why the write of the file at `path` failed.
    std::function<void(const std::string& path, const std::string& why)> report;
  };
  // The ID3v2 save, then the ID3v1 record: the steps of the commands that edit tags.
  SaveGroup();
  explicit SaveGroup(std::vector<Step> steps) : m_steps(std::move(steps)) {}

  // After the file's edits: its first `steps` steps join the group (the chunk is written
  // once full); a step that fails skips the file's later ones. `done` is printed once the
  // file's writes are durable. `oneWrite`: the file's save may be the server's save with its
  // record (VELLUM_SAVE_V2_AND_V1_TAGS), which rewrites the record of a file that has one:
  // its steps are the save and the record, or the save of a file without a record.
  void Add(IVellumTag* tag, const std::string& path, size_t steps, const std::string& done = {}, bool oneWrite = false);
  // Before the file at `path` is linked: a file the chunk holds already (under this name or
  // another) is linked only once the chunk is written, so it reads what that write made.
  void BeforeLink(const std::string& path);
  // Writes what the group still holds; false when any file of the batch failed.
  bool Commit();

 private:
  struct Member {
    CComPtr<IVellumTag> tag;
    std::string path;
    size_t steps;
    std::string done;
    dev_t device;
    ino_t inode;
    bool oneWrite;
    bool failed = false;
    size_t stepsDone = 0;  // made together by one write of the server
  };
  void WriteChunk();
  // The ID3v2 save and the ID3v1 record of the members that may take both, as one write of
  // each file; those it fails for (or a server without that write) go through the steps.
  void SaveWithRecords();
  // The answers of WriteTogether (or SaveTogether) for `step` over `members`, one each
  // (empty: written); false when the server has no such member (then nothing was written).
  bool WriteTogether(const Step& step, const std::vector<Member*>& members, std::vector<std::string>& failures);

  std::vector<Step> m_steps;
  // Whether the first two steps are the ID3v2 save and the ID3v1 record.
  bool m_savesWithRecords = false;
  std::vector<Member> m_members;
  bool m_failed = false;
};

struct BatchSettings;
struct SaveSettings;
// Makes a batch's files go to `group` with a tag object each.
void WriteBatchTogether(SaveGroup& group, BatchSettings& settings);
// Makes a batch's saves go to `group`, unless it is a dry run.
void SaveBatchTogether(SaveGroup& group, SaveSettings& save, BatchSettings& settings);

// Saves the file's ID3v2 tag, then its ID3v1 record when `rewriteV1`; false with the
// message printed when a write failed.
bool SaveAlone(IVellumTag* tag, const std::string& path, bool rewriteV1);
