// What a write of the writer (io/file_writer.h) answers, and the one text of each answer.
#pragma once

enum class WriteStatus {
  Ok,
  FileChanged,  // the path no longer names the linked file: deleted, or replaced by another
  NotWritable,  // the file or its directory cannot be written: read-only, permissions
  InUse,        // another program held an advisory lock on the file for all of the wait
  TagsChanged,  // the file's tags are no longer those the caller read
  NoSpace,      // the disk or the quota is full
  TooLarge,     // the result exceeds the file size limit of the process or the file system
  IoError,      // anything else, including a region that lies outside the file
  Refused,      // the caller refused the bytes it composed from the file (ComposeBytes)
};

struct WriteResult {
  WriteStatus status = WriteStatus::Ok;
  int error = 0;  // errno of the call that failed; 0 on success
  bool Succeeded() const { return status == WriteStatus::Ok; }
};

// A short English name of the status, for diagnostics ("no space").
const char* WriteStatusName(WriteStatus status);

// Which file was written, as the text of a failure names it: the linked file (opened as
// the one the caller read), or a file written whole by name (made or replaced).
enum class WrittenFile { Linked, ByName };

// Why the write failed, as a clause that follows "could not be written: " ("the disk is
// full", "its folder does not exist").
const char* WriteFailureText(const WriteResult& result, WrittenFile file);
