/*
 * Copies extended attributes between two open files, one name at a time. ReadGrowing fetches first
 * the list of names and then each value. A failure ends the copy at once, leaving the attributes
 * already set on the target.
 */
#include "io/extended_attributes.h"

#include <sys/xattr.h>

#include <cerrno>
#include <string>
#include <vector>

#include "io/write_journal.h"

namespace {
// Reads a list or a value whose size may change between asking and reading.
template <class Read>
int ReadGrowing(std::vector<char>& buffer, const Read& read) {
  // A value that grows between the two calls fails with ERANGE and is measured again, at most
  // eight times; one that shrinks is cut to the length read.
  for (int attempt = 0; attempt < 8; ++attempt) {
    const ssize_t size = read(nullptr, 0);
    if (size < 0) return errno;
    buffer.resize(static_cast<size_t>(size));
    const ssize_t got = read(buffer.data(), buffer.size());
    if (got >= 0) {
      buffer.resize(static_cast<size_t>(got));
      return 0;
    }
    if (errno != ERANGE) return errno;
  }
  return ERANGE;
}

bool Privileged(const std::string& name) { return name.rfind("security.", 0) == 0 || name.rfind("trusted.", 0) == 0; }
}  // namespace

int CopyExtendedAttributes(int from, int to) {
  std::vector<char> names;
  if (int error = ReadGrowing(names, [from](char* out, size_t size) { return flistxattr(from, out, size); }))
    return error == ENOTSUP ? 0 : error;
  // The list is names each ended by a NUL, so every step skips the name and its terminator.
  for (size_t at = 0; at < names.size();) {
    const std::string name(names.data() + at);
    at += name.size() + 1;
    if (name == kJournalMarker) continue;  // names the journal of the file copied, not of the copy
    std::vector<char> value;
    int error = ReadGrowing(value, [&](char* out, size_t size) { return fgetxattr(from, name.c_str(), out, size); });
    if (error == ENODATA) continue;  // removed meanwhile
    if (error == 0 && fsetxattr(to, name.c_str(), value.data(), value.size(), 0) != 0) error = errno;
    if (error == 0 || (Privileged(name) && (error == EPERM || error == ENOTSUP))) continue;
    return error;
  }
  return 0;
}
