/*
 * Parses one call expression in a single pass from left to right, with one function per grammar
 * element. The functions share the read position `pos_` and move it past what they accept. A
 * function that fails may leave in `failure_` what it expected; Parse turns that, or a general
 * phrase, into a message with the column reached. Success requires that the whole text was
 * consumed.
 */
#include "host/vellum/call_expression.h"

#include <cerrno>
#include <cstdlib>

namespace {

// The limits are checked after an element is added, so 64 members or arguments pass and the 65th
// is refused. The text limit counts bytes.
constexpr size_t kMaxTextLength = 1 << 20;
constexpr size_t kMaxChainLength = 64;
constexpr size_t kMaxArguments = 64;

// Plain ASCII comparisons keep names independent of the locale; a byte of a multi-byte UTF-8
// character is not accepted.
bool IsNameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Good for one Parse call, since `pos_` and `failure_` are not reset. It keeps a reference to the
// text, which must outlive it.
class Parser {
 public:
  explicit Parser(const std::string& text) : text_(text) {}

  std::optional<CallExpression> Parse(std::string& error) {
    CallExpression expression;
    SkipSpace();
    size_t start = pos_;
    std::string first;
    // "each" is a keyword only when a blank follows. In "each.Title" or "each(1)" it is an
    // ordinary member name, so the position is rewound and the name read again.
    if (ReadName(first) && first == "each" && pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) {
      expression.each = true;
    } else {
      pos_ = start;
    }
    do {
      SkipSpace();
      MemberCall call;
      if (!ReadName(call.name)) return Fail(error, "a member name");
      SkipSpace();
      if (Peek('(')) {
        ++pos_;
        if (!ReadArguments(call.args)) return Fail(error, failure_);
      }
      expression.chain.push_back(std::move(call));
      if (expression.chain.size() > kMaxChainLength) return Fail(error, "a shorter chain");
      SkipSpace();
    } while (Peek('.') && ++pos_);
    if (Peek('=')) {
      if (expression.each) return Fail(error, "no '=' after each");
      ++pos_;
      SkipSpace();
      CallValue value;
      // ReadValue leaves `failure_` empty when nothing there can start a value: "Title =" gives
      // "expected a value at column 8".
      if (!ReadValue(value) || value.kind == CallValue::Kind::Omitted) return Fail(error, failure_.empty() ? "a value" : failure_);
      expression.assigned = std::move(value);
      SkipSpace();
    }
    // Catches leftovers after a valid expression: "Title x" stops at column 7.
    if (pos_ != text_.size()) return Fail(error, "the end of the expression");
    return expression;
  }

 private:
  // Columns count bytes from 1 and show where reading stopped, which for a malformed number is
  // behind its last character.
  std::optional<CallExpression> Fail(std::string& error, const std::string& expected) {
    error = "expected " + expected + " at column " + std::to_string(pos_ + 1);
    return std::nullopt;
  }

  bool Peek(char c) const { return pos_ < text_.size() && text_[pos_] == c; }
  void SkipSpace() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
  }

  bool ReadName(std::string& name) {
    if (pos_ >= text_.size() || !IsNameStart(text_[pos_])) return false;
    size_t start = pos_;
    while (pos_ < text_.size() && IsNameChar(text_[pos_])) ++pos_;
    name = text_.substr(start, pos_ - start);
    return true;
  }

  // After '(': values separated by commas up to ')'; an empty place is an omitted argument.
  bool ReadArguments(std::vector<CallValue>& args) {
    SkipSpace();
    // Handled apart because "()" means no arguments, whereas the loop below reads an empty place
    // as an omitted one: "(,)" gives two omitted arguments and "(1,)" gives 1 and an omitted one.
    if (Peek(')')) {
      ++pos_;
      return true;
    }
    for (;;) {
      SkipSpace();
      CallValue value;
      if (!Peek(',') && !Peek(')') && !ReadValue(value)) {
        // A more precise reason set by ReadText or ReadNumber is kept.
        if (failure_.empty()) failure_ = "an argument";
        return false;
      }
      args.push_back(std::move(value));
      if (args.size() > kMaxArguments) {
        failure_ = "fewer arguments";
        return false;
      }
      SkipSpace();
      if (Peek(',')) {
        ++pos_;
        continue;
      }
      if (Peek(')')) {
        ++pos_;
        return true;
      }
      failure_ = "',' or ')'";
      return false;
    }
  }

  // The first character decides the kind. True and False are case-sensitive; "true" becomes a
  // Name, to be looked up later as an enumeration constant.
  bool ReadValue(CallValue& value) {
    if (Peek('"')) return ReadText(value);
    if (pos_ < text_.size() && (IsDigit(text_[pos_]) || text_[pos_] == '-' || text_[pos_] == '+' || text_[pos_] == '.'))
      return ReadNumber(value);
    std::string name;
    if (!ReadName(name)) return false;
    if (name == "True" || name == "False") {
      value.kind = CallValue::Kind::Boolean;
      value.boolean = name == "True";
    } else {
      value.kind = CallValue::Kind::Name;
      value.text = name;
    }
    return true;
  }

  // "text", with "" standing for one quote.
  bool ReadText(CallValue& value) {
    ++pos_;
    value.kind = CallValue::Kind::Text;
    for (;;) {
      if (pos_ >= text_.size()) {
        failure_ = "a closing '\"'";
        return false;
      }
      char c = text_[pos_++];
      if (c == '"') {
        // A quote ends the text unless another follows directly: "a""b" reads as a"b.
        if (!Peek('"')) return true;
        ++pos_;
      }
      value.text += c;
      if (value.text.size() > kMaxTextLength) {
        failure_ = "a shorter text";
        return false;
      }
    }
  }

  bool ReadNumber(CallValue& value) {
    size_t start = pos_;
    if (Peek('-') || Peek('+')) ++pos_;
    bool digits = false, decimal = false;
    // Takes everything that looks like part of a number and leaves the checking to the conversion
    // below. A sign inside counts only right after an exponent letter, so "1e-5" is one number
    // while "1-2" stops after the 1.
    while (pos_ < text_.size() && (IsDigit(text_[pos_]) || text_[pos_] == '.' || text_[pos_] == 'e' ||
                                   text_[pos_] == 'E' ||
                                   ((text_[pos_] == '-' || text_[pos_] == '+') && (text_[pos_ - 1] == 'e' || text_[pos_ - 1] == 'E')))) {
      if (IsDigit(text_[pos_])) digits = true;
      else decimal = true;
      ++pos_;
    }
    std::string number = text_.substr(start, pos_ - start);
    if (!digits) {
      failure_ = "a number";
      return false;
    }
    errno = 0;
    char* end = nullptr;
    if (!decimal) {
      long long integer = std::strtoll(number.c_str(), &end, 10);
      // Values outside 32 bits fall through to the floating-point branch: 2147483648 becomes a
      // Decimal.
      if (errno == 0 && end && *end == 0 && integer >= -2147483648LL && integer <= 2147483647LL) {
        value.kind = CallValue::Kind::Integer;
        value.integer = integer;
        return true;
      }
      // strtoll may have set ERANGE, which would otherwise make the check after strtod reject a
      // valid number.
      errno = 0;
    }
    double real = std::strtod(number.c_str(), &end);
    // Refuses numbers beyond the range of a double, such as 1e400, and text converted only in
    // part, such as "1.2.3".
    if (errno != 0 || !end || *end != 0) {
      failure_ = "a number";
      return false;
    }
    value.kind = CallValue::Kind::Decimal;
    value.decimal = real;
    return true;
  }

  const std::string& text_;
  size_t pos_ = 0;
  std::string failure_;
};

}  // namespace

std::optional<CallExpression> ParseCallExpression(const std::string& text, std::string& error) {
  return Parser(text).Parse(error);
}
