// Advisory whole-file locks (flock) taken with a bounded wait. The server's writers hold an
// exclusive lock on a file while they change it, its readers a shared one while they read
// its tags, so that no reader of the server sees a write half done. A lock dies with the
// process that held it, so a killed writer never keeps a file locked.
#pragma once
#include <chrono>

enum class LockMode { Shared, Exclusive };

// How long a writer waits for a lock another program holds before it gives up.
constexpr std::chrono::milliseconds kWriterPatience{1000};
// Readers wait a little longer: writers of the server hold their lock only for as long as a
// write takes, and a lock held longer is another program's (io/consistent_read.h).
constexpr std::chrono::milliseconds kReaderPatience{2000};

// Takes (or converts to) the lock on `fd`, retrying for up to `patience` while another
// holder has it. Answers 0 once it is held, EWOULDBLOCK when the wait ran out, another
// errno on failure. A file system without advisory locks answers 0: it is used unlocked.
// Converting a lock is not atomic: another holder may take the file in between.
int LockWithin(int fd, LockMode mode, std::chrono::milliseconds patience);
