// The ID3v2 saves of a batch made together, a chunk of files at a time, through the tag's
// SaveTogether (reached by name through IDispatch, so a server without it is saved file by
// file): the writes in place share their flushes, and a file's save is reported (its
// failure printed, its ID3v1 record written after it) only once the chunk's writes are all
// durable. Each file of a chunk keeps a tag object of its own until then.
#pragma once
#include <qbplatform.h>
#include <atlbase.h>

#include <sys/types.h>

#include <string>
#include <vector>

#include "Quenbrook_h.h"

class SaveGroup {
 public:
  // After the file's edits: its save joins the group (the chunk is saved once full).
  void Add(IVellumTag* tag, const std::string& path, bool rewriteV1);
  // Before the file at `path` is linked: a file the chunk holds already (under this name or
  // another) is linked only once the chunk is saved, so it reads what that save wrote.
  void BeforeLink(const std::string& path);
  // Saves what the group still holds; false when any file of the batch failed.
  bool Commit();

 private:
  struct Member {
    CComPtr<IVellumTag> tag;
    std::string path;
    bool rewriteV1;
    dev_t device;
    ino_t inode;
  };
  void SaveChunk();
  // The answers of SaveTogether over the chunk, one per member; false when the server has
  // no such member (then nothing was saved).
  bool SaveTogether(std::vector<std::string>& failures);

  std::vector<Member> m_members;
  bool m_failed = false;
};

struct BatchSettings;
struct SaveSettings;
// Makes a batch's saves go to `group`, with a tag object per file, unless it is a dry run.
void SaveBatchTogether(SaveGroup& group, SaveSettings& save, BatchSettings& settings);

// Saves the file's ID3v2 tag, then its ID3v1 record when `rewriteV1`; false with the
// message printed when a write failed.
bool SaveAlone(IVellumTag* tag, const std::string& path, bool rewriteV1);
// The ID3v1 record after the ID3v2 tag was saved; false with the message printed.
bool SaveV1After(IVellumTag* tag, const std::string& path);
