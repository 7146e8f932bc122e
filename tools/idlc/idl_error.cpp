/*
 * Builds the text of an IdlError as file:line:column: error: message, while the bare message and
 * the position stay available separately.
 */
#include "idl_error.h"

namespace idl {

namespace {
std::string Located(const SourcePosition& at, const std::string& message) {
  return at.file + ":" + std::to_string(at.line) + ":" + std::to_string(at.column) + ": error: " + message;
}
}  // namespace

// The base class is initialized first, so Located reads position before it is moved into the
// member.
IdlError::IdlError(SourcePosition position, const std::string& message)
    : std::runtime_error(Located(position, message)), position_(std::move(position)), message_(message) {}

}  // namespace idl
