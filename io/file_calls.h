// The flushes and renames of the seam, each answering 0 or the errno of the call, the fault
// hook (io/fault_injection.h) in front of each.
#pragma once
#include <string>

int FlushFile(int fd);        // fsync
int FlushFileData(int fd);    // fdatasync
int FlushFileSystem(int fd);  // syncfs: every file of the file system `fd` is on
int RenameFile(const std::string& from, const std::string& to);
// As RenameFile, failing with EEXIST where `to` exists.
int RenameWithoutReplacing(const std::string& from, const std::string& to);
