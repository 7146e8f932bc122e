/*
 * Checks the path with stat, which follows symbolic links, before the library opens it.
 */
#include "tag/library_link.h"

#include <sys/stat.h>

void LinkLibraryTag(ID3_Tag& tag, const std::string& nativePath) {
  struct stat info;
  if (stat(nativePath.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return;
  tag.Link(nativePath.c_str(), static_cast<flags_t>(ID3TT_ALL));
}
