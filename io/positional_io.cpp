/*
 * WriteAll and ReadAll finish short transfers by advancing pointer, remaining length and offset
 * together; pwrite and pread leave the descriptor's own position alone.
 */
#include "io/positional_io.h"

#include <unistd.h>

#include <cerrno>

#include "io/fault_injection.h"

int WriteAll(int fd, const uint8_t* data, size_t length, uint64_t offset) {
  while (length > 0) {
    if (int fault = InjectedFault(FaultPoint::Write)) return fault;
    const ssize_t written = pwrite(fd, data, length, static_cast<off_t>(offset));
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // A count of zero sets no errno, and retrying could loop forever.
    if (written == 0) return EIO;
    data += written;
    length -= static_cast<size_t>(written);
    offset += static_cast<uint64_t>(written);
  }
  return 0;
}

ssize_t ReadSome(int fd, uint8_t* data, size_t length, uint64_t offset) {
  if (int fault = InjectedFault(FaultPoint::Read)) {
    // Goes through errno so that ReadAll returns it just like a failed pread.
    errno = fault;
    return -1;
  }
  ssize_t got;
  do {
    got = pread(fd, data, length, static_cast<off_t>(offset));
  } while (got < 0 && errno == EINTR);
  return got;
}

int ReadAll(int fd, uint8_t* data, size_t length, uint64_t offset) {
  while (length > 0) {
    const ssize_t got = ReadSome(fd, data, length, offset);
    if (got < 0) return errno;
    if (got == 0) return EIO;  // the file became shorter under us
    // After 300 of 1000 bytes at offset 50, the next read asks for 700 at 350.
    data += got;
    length -= static_cast<size_t>(got);
    offset += static_cast<uint64_t>(got);
  }
  return 0;
}
