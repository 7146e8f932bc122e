// Whole reads and writes at a position of an open file, retried after interruptions.
#pragma once
#include <cstddef>
#include <cstdint>
#include <sys/types.h>

// Each answers 0 or the errno of the call that failed; a read that meets the end of the
// file first answers EIO.
int WriteAll(int fd, const uint8_t* data, size_t length, uint64_t offset);
int ReadAll(int fd, uint8_t* data, size_t length, uint64_t offset);

// One read of up to `length` bytes at `offset`, retried after interruptions: the count
// read (0 at the end of the file) or -1 with errno set.
ssize_t ReadSome(int fd, uint8_t* data, size_t length, uint64_t offset);
