#include "io/write_status.h"

#include <cerrno>

namespace {
struct StatusTexts {
  WriteStatus status;
  const char* name;
  const char* linked;  // the failure of a write of the linked file
  const char* byName;  // of a file written whole by name
};
const StatusTexts kStatusTexts[] = {
    {WriteStatus::Ok, "ok", "", ""},
    {WriteStatus::FileChanged, "file changed", "it was deleted or replaced after it was linked",
     "its folder does not exist"},
    {WriteStatus::NotWritable, "not writable", "it is read-only", "it or its folder is read-only"},
    {WriteStatus::InUse, "in use", "another program has it locked", "another program has it locked"},
    {WriteStatus::TagsChanged, "tags changed", "it was changed by another program since it was linked",
     "it was changed by another program meanwhile"},
    {WriteStatus::NoSpace, "no space", "the disk is full", "the disk is full"},
    {WriteStatus::TooLarge, "too large", "it would exceed the file size limit", "it would exceed the file size limit"},
    {WriteStatus::Refused, "refused", "its new tag was refused", "its new content was refused"},
    {WriteStatus::IoError, "I/O error", "of an input/output error", "of an input/output error"},
};

// A file written by name fails for what its path names: these errors say more than the status.
struct ErrorText {
  WriteStatus status;
  int error;
  const char* byName;
};
const ErrorText kErrorTexts[] = {
    {WriteStatus::FileChanged, ENOTDIR, "a part of its path is not a folder"},
    {WriteStatus::NotWritable, EISDIR, "it is a folder"},
};

const StatusTexts& TextsOf(WriteStatus status) {
  for (const StatusTexts& texts : kStatusTexts)
    if (texts.status == status) return texts;
  return kStatusTexts[sizeof kStatusTexts / sizeof kStatusTexts[0] - 1];
}
}  // namespace

const char* WriteStatusName(WriteStatus status) { return TextsOf(status).name; }

const char* WriteFailureText(const WriteResult& result, WrittenFile file) {
  if (file == WrittenFile::Linked) return TextsOf(result.status).linked;
  for (const ErrorText& text : kErrorTexts)
    if (text.status == result.status && text.error == result.error) return text.byName;
  return TextsOf(result.status).byName;
}
