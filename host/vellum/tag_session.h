// A tag object linked to one file, for the host's commands.
#pragma once
#include <atlbase.h>

#include <string>

#include "Quenbrook_h.h"

class TagSession {
 public:
  // Creates a tag object and links it to `path`; on failure `Error()` says why.
  explicit TagSession(const std::string& path);
  bool Ok() const { return m_error.empty(); }
  const std::string& Error() const { return m_error; }
  IVellumTag* Tag() const { return m_tag; }

 private:
  CComPtr<IVellumTag> m_tag;
  std::string m_error;
};

// Why the host cannot read the file at `path`, or empty when it can: the server links
// nothing from a file it cannot read and still answers success.
std::string CheckReadable(const std::string& path);

// The error record's text after a failed call, or the status in hex.
std::string FailureText(HRESULT status);

// Links `tag` to the file `name`. Link answers success whether or not the file could be
// read; `unread` is then the reason it left in the error record (empty when it read it).
HRESULT LinkTag(IVellumTag* tag, BSTR name, std::string& unread);

// FailureText of a failed write of `path`, with the cause the server cannot name: a save
// needs to make its journal or its new file in the file's folder, so a writable file in
// a folder it may not write is refused for the folder.
std::string WriteFailureText(const std::string& path, HRESULT status);
// `text`, the failure of a write of the file at `path`, and why when its folder refused it.
std::string WithFolderHint(const std::string& path, std::string text);
