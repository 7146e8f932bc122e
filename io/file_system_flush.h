// Flushing many files at once: one syncfs per file system they are on, whatever their
// number. It also flushes whatever other programs left dirty on those file systems, so a
// single file is cheaper flushed on its own (fsync).
#pragma once
#include <vector>

// Flushes every file system one of `fds` is on, each once. 0 or errno.
int FlushFileSystemsOf(const std::vector<int>& fds);
