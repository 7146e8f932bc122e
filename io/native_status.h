// The kernel's status of a file as io/ reads it; above the seam it is a FileStatus
// (io/file_handle.h).
#pragma once
#include <sys/stat.h>

#include <optional>

#include "io/file_handle.h"
#include "io/file_identity.h"

FileIdentity IdentityOf(const struct stat& info);

// The status of an open file; nothing when it cannot be examined.
std::optional<struct stat> StatusOf(int fd);

FileStatus FileStatusOf(const struct stat& info);
