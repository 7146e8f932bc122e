/*
 * Links one tag object to one file and words the reasons when that fails. The constructor runs in
 * a fixed order: readability check, object creation, link; the first failure fills m_error, which
 * is what Ok() tests. The error record is shared state of the thread, and fetching it also clears
 * it, so each text must be built right after the call it explains.
 */
#include "host/vellum/tag_session.h"

#include <qbplatform.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/vellum/host_text.h"
#include "host/vellum/tag_factory.h"

std::string CheckReadable(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return path + ": " + std::strerror(errno);
  if (!S_ISREG(info.st_mode)) return path + ": not a regular file";
  // O_NONBLOCK keeps the open from hanging should the path have become a FIFO since the stat.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return path + ": " + std::strerror(errno);
  // The server links nothing from a file whose reads fail or that holds other bytes than its
  // size says (files of /proc): such a file is unreadable, not one with an empty tag.
  unsigned char byte;
  const ssize_t first = pread(fd, &byte, 1, 0);
  // Saved now because the calls below may overwrite errno.
  const int readError = errno;
  const ssize_t past = pread(fd, &byte, 1, info.st_size);
  close(fd);
  if (first < 0) return path + ": " + std::strerror(readError);
  // An empty file passes with first 0 and size 0. Size 0 with a byte read fails, as does a byte
  // found at the stated end or an error reading there.
  if ((first == 0) != (info.st_size == 0) || past != 0) return path + ": its size does not match what it holds";
  return {};
}

TagSession::TagSession(const std::string& path) {
  m_error = CheckReadable(path);
  if (!m_error.empty()) return;
  HRESULT hr = CreateTagObject(&m_tag);
  if (FAILED(hr)) {
    m_error = CreationFailureText(hr);
    return;
  }
  OleString wide = WideFileName(path);
  CComBSTR name(wide.c_str());
  std::string unread;
  hr = LinkTag(m_tag, name, unread);
  if (FAILED(hr))
    m_error = path + ": " + FailureText(hr);
  else if (!unread.empty())
    m_error = path + ": " + unread;
}

HRESULT LinkTag(IVellumTag* tag, BSTR name, std::string& unread) {
  // A record left from before would read as this Link's.
  IErrorInfo* earlier = nullptr;
  if (GetErrorInfo(0, &earlier) == S_OK && earlier != nullptr) earlier->Release();
  unread.clear();
  HRESULT hr = tag->Link(name);
  if (FAILED(hr)) return hr;
  IErrorInfo* info = nullptr;
  if (GetErrorInfo(0, &info) == S_OK && info != nullptr) {
    CComBSTR description;
    if (SUCCEEDED(info->GetDescription(&description))) unread = Utf8(description);
    if (unread.empty()) unread = "the file could not be read";
    info->Release();
  }
  return hr;
}

std::string FailureText(HRESULT status) {
  IErrorInfo* info = nullptr;
  std::string text = StatusText(status);
  // This takes the record away, so a second call for the same failure returns only the status
  // text.
  if (GetErrorInfo(0, &info) == S_OK && info != nullptr) {
    CComBSTR description;
    if (SUCCEEDED(info->GetDescription(&description)) && description.Length() > 0)
      text = Utf8(description) + " (" + text + ")";
    info->Release();
  }
  return text;
}

std::string WriteFailureText(const std::string& path, HRESULT status) {
  return WithFolderHint(path, FailureText(status));
}

std::string WithFolderHint(const std::string& path, std::string text) {
  const size_t slash = path.rfind('/');
  // "a.mp3" gives ".", "/a.mp3" gives "/", and "/m/a.mp3" gives "/m".
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  if (access(path.c_str(), W_OK) == 0 && access(folder.c_str(), W_OK | X_OK) != 0)
    text += "; the folder " + folder + " is not writable, and a save makes its journal or its new file there";
  return text;
}
