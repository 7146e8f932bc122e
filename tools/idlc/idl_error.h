// The one error a bad interface description produces: a message tied to where it is.
#pragma once
#include <stdexcept>
#include <string>

#include "idl_model.h"

namespace idl {

class IdlError : public std::runtime_error {
 public:
  IdlError(SourcePosition position, const std::string& message);
  const SourcePosition& position() const { return position_; }
  const std::string& message() const { return message_; }

 private:
  SourcePosition position_;
  std::string message_;
};

}  // namespace idl
