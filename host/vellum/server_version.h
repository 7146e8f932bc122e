// The versions --version names: the server module's own (its version resource) and the
// tag library's (the server's VersionString, which answers in the tag library's form).
#pragma once
#include <string>

#include "Quenbrook_h.h"

struct ServerVersion {
  std::string module;   // the module file the tag class is registered with
  std::string version;  // "1.2.4.1129", or empty when the module has no version resource
};

// The module registered for the tag class and the file version in its version resource.
ServerVersion ReadServerVersion();

// The tag library's version within the server's VersionString ("3.8.3" of
// "vellum 3.8.3 Compiled ..."), or the whole text when it has no such number.
std::string LibraryVersion(const std::string& versionString);
