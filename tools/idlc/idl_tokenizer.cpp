/*
 * Turns interface description text into a flat list of tokens, each with its kind, its text and
 * the place where it began. Tokenize builds a Scanner and runs it at once. Run skips blanks and
 * comments, looks at the character under the cursor to choose a token kind, and copies the token's
 * characters. Advance moves the cursor for the other methods, so line and column stay in step with
 * it. The first error throws an IdlError that carries a source position.
 */
#include "idl_tokenizer.h"

#include <cctype>

#include "idl_error.h"

namespace idl {

namespace {

// The ctype functions are undefined for negative values other than EOF, and char may be signed, so
// each helper casts to unsigned char first.
bool IsHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }
bool IsIdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0 || c == '_'; }
bool IsIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }
bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// True when a GUID in registry form starts at text[at] and is not part of a longer word.
bool GuidAt(std::string_view text, size_t at) {
  static constexpr int kGroups[] = {8, 4, 4, 4, 12};
  size_t p = at;
  for (size_t g = 0; g < 5; ++g) {
    for (int i = 0; i < kGroups[g]; ++i, ++p)
      if (p >= text.size() || !IsHex(text[p])) return false;
    if (g < 4) {
      if (p >= text.size() || text[p] != '-') return false;
      ++p;
    }
  }
  // Without this test, the first 36 characters of a longer word could be cut off as a GUID.
  return p >= text.size() || !IsIdentChar(text[p]);
}

class Scanner {
 public:
  Scanner(std::string_view text, const std::string& file) : text_(text), file_(file) {}

  std::vector<Token> Run() {
    std::vector<Token> tokens;
    for (;;) {
      SkipSpaceAndComments();
      Token token;
      token.position = Here();
      if (at_ >= text_.size()) {
        // The default kind is End, so the list closes with an End token placed at the end of the
        // text, even for empty input.
        tokens.push_back(std::move(token));
        return tokens;
      }
      char c = text_[at_];
      // This test must come first: a GUID can begin with a letter or a digit, and the branches
      // below would stop at its first hyphen.
      if (GuidAt(text_, at_)) {
        token.kind = TokenKind::Guid;
        token.text = std::string(text_.substr(at_, 36));
        Advance(36);
      } else if (IsIdentStart(c)) {
        token.kind = TokenKind::Identifier;
        size_t end = at_;
        while (end < text_.size() && IsIdentChar(text_[end])) ++end;
        token.text = std::string(text_.substr(at_, end - at_));
        Advance(end - at_);
      } else if (IsDigit(c)) {
        token.kind = TokenKind::Number;
        size_t end = at_;
        // Decimal, hex (0x...), and dotted forms such as a version 1.0; the parser checks which fits.
        while (end < text_.size() && (IsIdentChar(text_[end]) || text_[end] == '.')) ++end;
        token.text = std::string(text_.substr(at_, end - at_));
        Advance(end - at_);
      } else if (c == '"') {
        token.kind = TokenKind::String;
        token.text = ReadString(token.position);
      } else if (std::string_view("[](){};,=*:-.").find(c) != std::string_view::npos) {
        token.kind = TokenKind::Punct;
        token.text = std::string(1, c);
        Advance(1);
      } else if (c == '#') {
        throw IdlError(token.position, "preprocessor directives are not supported");
      } else {
        throw IdlError(token.position, std::string("unexpected character '") + c + "'");
      }
      tokens.push_back(std::move(token));
    }
  }

 private:
  SourcePosition Here() const { return {file_, line_, column_}; }

  void Advance(size_t count) {
    for (size_t i = 0; i < count && at_ < text_.size(); ++i, ++at_) {
      if (text_[at_] == '\n') {
        ++line_;
        column_ = 1;
      } else {
        ++column_;
      }
    }
  }

  void SkipSpaceAndComments() {
    while (at_ < text_.size()) {
      char c = text_[at_];
      if (std::isspace(static_cast<unsigned char>(c))) {
        Advance(1);
      } else if (text_.substr(at_, 2) == "//") {
        while (at_ < text_.size() && text_[at_] != '\n') Advance(1);
      } else if (text_.substr(at_, 2) == "/*") {
        SourcePosition start = Here();
        size_t end = text_.find("*/", at_ + 2);
        if (end == std::string_view::npos) throw IdlError(start, "unterminated comment");
        Advance(end + 2 - at_);
      } else {
        return;
      }
    }
  }

  // Expects the cursor on the opening quote. A backslash is dropped and the next character kept as
  // it stands, so \" gives a quote and \n gives the letter n. A bare line break ends the loop and
  // is reported at the opening quote.
  std::string ReadString(const SourcePosition& start) {
    Advance(1);
    std::string value;
    while (at_ < text_.size() && text_[at_] != '"' && text_[at_] != '\n') {
      if (text_[at_] == '\\' && at_ + 1 < text_.size()) {
        value += text_[at_ + 1];
        Advance(2);
      } else {
        value += text_[at_];
        Advance(1);
      }
    }
    if (at_ >= text_.size() || text_[at_] != '"') throw IdlError(start, "unterminated string");
    Advance(1);
    return value;
  }

  std::string_view text_;
  // Held by reference, so the caller's string must outlive the Scanner.
  const std::string& file_;
  size_t at_ = 0;
  int line_ = 1;
  int column_ = 1;
};

}  // namespace

std::vector<Token> Tokenize(std::string_view text, const std::string& file) { return Scanner(text, file).Run(); }

}  // namespace idl
