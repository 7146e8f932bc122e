/*
 * Turns operands into the list of files to work on. With a recursive search a Walker goes down
 * each directory operand and adds the regular files that look like MP3 by name or by their first
 * bytes; other operands are listed as given, unchecked. One Walker serves all operands, so its
 * visited set also covers a directory named twice.
 */
#include "host/vellum/mp3_search.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <utility>

namespace {
bool HasMp3Name(const std::string& name) {
  // The name must be longer than the ending, so a file called just ".mp3" does not count.
  return name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, ".mp3") == 0;
}

// An ID3v2 header, or an MPEG frame sync with a known version and layer III.
bool StartsLikeMp3(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  unsigned char head[3] = {};
  ssize_t got = read(fd, head, sizeof head);
  close(fd);
  if (got < 2) return false;
  if (got == 3 && std::memcmp(head, "ID3", 3) == 0) return true;
  // The bytes FF FB pass: FB has its top three bits set, version bits 18 and layer bits 02. FF F1
  // fails, as its layer bits are 0.
  return head[0] == 0xFF && (head[1] & 0xE0) == 0xE0 && (head[1] & 0x18) != 0x08 && (head[1] & 0x06) == 0x02;
}

class Walker {
 public:
  explicit Walker(FileList& list) : m_list(list) {}

  void Directory(const std::string& path) {
    // Each directory once, however it is reached: a link back up the tree ends there.
    struct stat info;
    if (stat(path.c_str(), &info) != 0) return Fail(path);
    // Device and inode identify a directory whatever path led to it.
    if (!m_visited.insert({info.st_dev, info.st_ino}).second) return;
    DIR* directory = opendir(path.c_str());
    if (directory == nullptr) {
      Fail(path);
      return;
    }
    std::vector<std::string> names;
    // readdir returns null both at the end and on an error, and only errno tells them apart, so it
    // is cleared before each call.
    errno = 0;
    while (dirent* entry = readdir(directory)) {
      if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) names.push_back(entry->d_name);
      errno = 0;
    }
    // Reported before closedir, which could change errno. The names read so far are still used.
    if (errno != 0) Fail(path);
    closedir(directory);
    std::sort(names.begin(), names.end());
    const std::string prefix = path.empty() || path.back() == '/' ? path : path + "/";
    // The directory is closed by now, so deep trees do not pile up open descriptors.
    for (const std::string& name : names) Entry(prefix + name, name);
  }

 private:
  void Entry(const std::string& path, const std::string& name) {
    struct stat link;
    if (lstat(path.c_str(), &link) != 0) return Fail(path);
    if (S_ISDIR(link.st_mode)) return Directory(path);
    // Filled only for a symbolic link, so the tests on it check S_ISLNK first.
    struct stat target;
    // A symbolic link counts as what it names; a dangling one is left out.
    if (S_ISLNK(link.st_mode) && stat(path.c_str(), &target) != 0) return;
    if (S_ISLNK(link.st_mode) && S_ISDIR(target.st_mode)) return Directory(path);
    if (S_ISLNK(link.st_mode) && !S_ISREG(target.st_mode)) return;
    if (!S_ISREG(link.st_mode) && !S_ISLNK(link.st_mode)) return;
    // The file is opened only when its name does not settle the matter.
    if (HasMp3Name(name) || StartsLikeMp3(path)) m_list.files.push_back(path);
  }

  // Reads errno, so it must be called before anything else can change it.
  void Fail(const std::string& path) {
    std::fprintf(stderr, "vellum: %s: %s\n", path.c_str(), std::strerror(errno));
    m_list.failed = true;
  }

  FileList& m_list;
  std::set<std::pair<dev_t, ino_t>> m_visited;
};
}  // namespace

FileList CollectFiles(const std::vector<std::string>& operands, bool recursive) {
  FileList list;
  Walker walker(list);
  for (const std::string& operand : operands) {
    struct stat info;
    // An operand that stat cannot find is listed too, which leaves its error to whoever opens it.
    if (recursive && stat(operand.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
      walker.Directory(operand);
    else
      list.files.push_back(operand);
  }
  return list;
}
