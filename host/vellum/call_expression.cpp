/*
 * Turns the text of one expression into a CallExpression in a single pass from left to right.
 * Parse drives the work: it reads the chain, hands argument lists to ReadArguments and a value to
 * ReadValue, which picks a reader by the first character. They all advance the shared m_pos. A
 * reader that fails may leave what it expected in m_failure, and Fail joins such words to the
 * column. Nothing is looked up here, so the name of a constant stays a name.
 */
#include "host/vellum/call_expression.h"

#include <cerrno>
#include <cstdlib>

namespace {

// Counted in bytes after doubled quotes are joined, so a text may hold 1048576 of them. The two
// limits below admit 64 entries, and the 65th fails.
constexpr size_t kMaxTextLength = 1 << 20;
constexpr size_t kMaxChainLength = 64;
constexpr size_t kMaxArguments = 64;

bool IsNameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

class Parser {
 public:
  explicit Parser(const std::string& text) : m_text(text) {}

  std::optional<CallExpression> Parse(std::string& error) {
    CallExpression expression;
    SkipSpace();
    size_t start = m_pos;
    std::string first;
    // The word is a prefix only when a space or tab follows it. "each.Count" and "each(1)" start a
    // chain with a member of that name, so the position goes back to the start.
    if (ReadName(first) && first == "each" && m_pos < m_text.size() &&
        (m_text[m_pos] == ' ' || m_text[m_pos] == '\t')) {
      expression.each = true;
    } else {
      m_pos = start;
    }
    do {
      SkipSpace();
      MemberCall call;
      if (!ReadName(call.name)) return Fail(error, "a member name");
      SkipSpace();
      if (Peek('(')) {
        ++m_pos;
        if (!ReadArguments(call.args)) return Fail(error, m_failure);
      }
      expression.chain.push_back(std::move(call));
      if (expression.chain.size() > kMaxChainLength) return Fail(error, "a shorter chain");
      // The loop condition steps over a dot and is then true, since m_pos is at least 1. A dot
      // therefore demands another name: "A." fails at column 3.
      SkipSpace();
    } while (Peek('.') && ++m_pos);
    if (Peek('=')) {
      if (expression.each) return Fail(error, "no '=' after each");
      ++m_pos;
      SkipSpace();
      CallValue value;
      if (!ReadValue(value) || value.kind == CallValue::Kind::Omitted)
        return Fail(error, m_failure.empty() ? "a value" : m_failure);
      expression.assigned = std::move(value);
      SkipSpace();
    }
    // Whatever the grammar did not consume is an error: "Count x" stops at offset 6 and reports
    // column 7.
    if (m_pos != m_text.size()) return Fail(error, "the end of the expression");
    return expression;
  }

 private:
  std::optional<CallExpression> Fail(std::string& error, const std::string& expected) {
    error = "expected " + expected + " at column " + std::to_string(m_pos + 1);
    return std::nullopt;
  }

  bool Peek(char c) const { return m_pos < m_text.size() && m_text[m_pos] == c; }
  void SkipSpace() {
    while (m_pos < m_text.size() && (m_text[m_pos] == ' ' || m_text[m_pos] == '\t')) ++m_pos;
  }

  bool ReadName(std::string& name) {
    if (m_pos >= m_text.size() || !IsNameStart(m_text[m_pos])) return false;
    size_t start = m_pos;
    while (m_pos < m_text.size() && IsNameChar(m_text[m_pos])) ++m_pos;
    name = m_text.substr(start, m_pos - start);
    return true;
  }

  // After '(': values separated by commas up to ')'; an empty place is an omitted argument.
  bool ReadArguments(std::vector<CallValue>& args) {
    SkipSpace();
    if (Peek(')')) {
      ++m_pos;
      return true;
    }
    for (;;) {
      SkipSpace();
      CallValue value;
      // A comma or parenthesis here leaves the value at its default kind, Omitted. "(1,,2)" gives
      // three arguments with the middle one omitted, and "(1,)" gives two; only "()" gives none.
      if (!Peek(',') && !Peek(')') && !ReadValue(value)) {
        if (m_failure.empty()) m_failure = "an argument";
        return false;
      }
      args.push_back(std::move(value));
      if (args.size() > kMaxArguments) {
        m_failure = "fewer arguments";
        return false;
      }
      SkipSpace();
      if (Peek(',')) {
        ++m_pos;
        continue;
      }
      if (Peek(')')) {
        ++m_pos;
        return true;
      }
      m_failure = "',' or ')'";
      return false;
    }
  }

  bool ReadValue(CallValue& value) {
    if (Peek('"')) return ReadText(value);
    if (m_pos < m_text.size() &&
        (IsDigit(m_text[m_pos]) || m_text[m_pos] == '-' || m_text[m_pos] == '+' || m_text[m_pos] == '.'))
      return ReadNumber(value);
    std::string name;
    // m_failure stays empty here, so the caller says in its own words what was expected.
    if (!ReadName(name)) return false;
    // The match is case-sensitive: "true" becomes a Name, not a Boolean.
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
    ++m_pos;
    value.kind = CallValue::Kind::Text;
    for (;;) {
      if (m_pos >= m_text.size()) {
        m_failure = "a closing '\"'";
        return false;
      }
      char c = m_text[m_pos++];
      if (c == '"') {
        // A quote not followed by another ends the text, with m_pos already past it.
        if (!Peek('"')) return true;
        ++m_pos;
      }
      value.text += c;
      if (value.text.size() > kMaxTextLength) {
        m_failure = "a shorter text";
        return false;
      }
    }
  }

  bool ReadNumber(CallValue& value) {
    size_t start = m_pos;
    if (Peek('-') || Peek('+')) ++m_pos;
    bool digits = false, decimal = false;
    // A sign belongs to the number only right after an exponent letter: "1e-5" is read whole,
    // while "1-5" stops after the 1.
    while (
        m_pos < m_text.size() &&
        (IsDigit(m_text[m_pos]) || m_text[m_pos] == '.' || m_text[m_pos] == 'e' || m_text[m_pos] == 'E' ||
         ((m_text[m_pos] == '-' || m_text[m_pos] == '+') && (m_text[m_pos - 1] == 'e' || m_text[m_pos - 1] == 'E')))) {
      if (IsDigit(m_text[m_pos]))
        digits = true;
      else
        decimal = true;
      ++m_pos;
    }
    std::string number = m_text.substr(start, m_pos - start);
    if (!digits) {
      m_failure = "a number";
      return false;
    }
    errno = 0;
    char* end = nullptr;
    if (!decimal) {
      long long integer = std::strtoll(number.c_str(), &end, 10);
      // An integer has to fit 32 bits. 2147483648 does not, so it falls through and becomes a
      // Decimal.
      if (errno == 0 && end && *end == 0 && integer >= -2147483648LL && integer <= 2147483647LL) {
        value.kind = CallValue::Kind::Integer;
        value.integer = integer;
        return true;
      }
      // strtoll may have set ERANGE, which the check after strtod would take for a failure of its
      // own.
      errno = 0;
    }
    double real = std::strtod(number.c_str(), &end);
    if (errno != 0 || !end || *end != 0) {
      m_failure = "a number";
      return false;
    }
    value.kind = CallValue::Kind::Decimal;
    value.decimal = real;
    return true;
  }

  // A reference, so the text must outlive the parser.
  const std::string& m_text;
  size_t m_pos = 0;
  std::string m_failure;
};

}  // namespace

std::optional<CallExpression> ParseCallExpression(const std::string& text, std::string& error) {
  return Parser(text).Parse(error);
}
