// Splits interface description text into tokens. A bare GUID (8-4-4-4-12 hex digits) is
// one token, so uuid(...) needs no special scanning mode.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "idl_model.h"

namespace idl {

enum class TokenKind { Identifier, Number, String, Guid, Punct, End };

struct Token {
  TokenKind kind = TokenKind::End;
  std::string text;  // identifier, number as written, string contents, GUID, punctuation
  SourcePosition position;
};

// Throws IdlError on characters that cannot start a token and unterminated strings or comments.
std::vector<Token> Tokenize(std::string_view text, const std::string& file);

}  // namespace idl
