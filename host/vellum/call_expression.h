// The expressions of `vellum call`: a chain of members joined by dots, each a name with
// an optional argument list, optionally ending in "= value" (a property put), or
// "each CHAIN" (the chain evaluated on every frame of the tag).
#pragma once
#include <optional>
#include <string>
#include <vector>

struct CallValue {
  enum class Kind { Omitted, Integer, Decimal, Text, Boolean, Name };
  Kind kind = Kind::Omitted;
  long long integer = 0;
  double decimal = 0;
  bool boolean = false;
  std::string text;  // UTF-8 text, or the name of an enumeration constant
};

struct MemberCall {
  std::string name;
  std::vector<CallValue> args;
};

struct CallExpression {
  bool each = false;
  std::vector<MemberCall> chain;
  std::optional<CallValue> assigned;
};

// The expression, or nullopt with `error` saying what is wrong and where.
std::optional<CallExpression> ParseCallExpression(const std::string& text, std::string& error);
