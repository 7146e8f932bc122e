// Reads an interface description into the model. Parsing checks the grammar and the
// attributes each construct accepts; the result is then resolved and checked as a whole.
#pragma once
#include <string>
#include <string_view>

#include "idl_model.h"

namespace idl {

// Parses, resolves type names and checks the model. Throws IdlError on the first problem.
Module ParseIdl(std::string_view text, const std::string& file);

// The same for a file on disk; an unreadable file is an IdlError too.
Module ParseIdlFile(const std::string& path);

}  // namespace idl
