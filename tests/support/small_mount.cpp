/*
 * Mounts a size-limited tmpfs when the process is root and detaches it on destruction; otherwise
 * the directory is still made and Mounted() answers false.
 */
#include "support/small_mount.h"

#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>

SmallMount::SmallMount(const std::string& directory, const char* size) : m_directory(directory) {
  std::filesystem::create_directory(directory);
  const std::string options = std::string("size=") + size;
  m_mounted = geteuid() == 0 && mount("tmpfs", directory.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

SmallMount::~SmallMount() {
  // MNT_DETACH lets the unmount succeed while files are still open.
  if (m_mounted) umount2(m_directory.c_str(), MNT_DETACH);
}

bool SmallMount::RemountReadOnly() {
  return m_mounted && mount("tmpfs", m_directory.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}
