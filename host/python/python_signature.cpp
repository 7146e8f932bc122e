/*
 * Turns a MemberDescription into the text Python shows for it. PythonMemberOf translates types to
 * annotations and defaults to literals, and SignatureText and DocumentationText assemble the
 * result into strings. Nothing here calls COM; only the VARTYPE constants are used.
 */
#include "host/python/python_signature.h"

#include <cmath>
#include <cstdio>

namespace {

// A default value as the Python literal of the parameter's type.
std::optional<std::string> DefaultLiteral(const DefaultValue& value, const std::string& type) {
  // Text is quoted whatever the parameter's type is; `type` matters only for numbers.
  if (value.text) {
    std::string out = "'";
    for (char c : value.characters) {
      if (c == '\'' || c == '\\') {
        out += std::string("\\") + c;
      } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {  // as an escape, so the literal stays one line
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned char>(c));
        out += escape;
      } else {
        out += c;
      }
    }
    return out + "'";
  }
  if (type == "bool") return value.number != 0 ? "True" : "False";
  if (type == "float") {
    char text[32];
    // Enough digits for Python to read back the identical double.
    std::snprintf(text, sizeof text, "%.17g", value.number);
    return std::string(text);
  }
  // A fraction cannot stand as the default of a type shown as a whole number: 2.5 gives none, -1.0
  // gives "-1".
  if (std::trunc(value.number) != value.number) return std::nullopt;
  return std::to_string(static_cast<long long>(value.number));
}

}  // namespace

// A user-defined type is shown by the name it carries, or "Any" when that is empty. Of the arrays
// only those of unsigned bytes have a precise annotation, bytes.
std::string PythonTypeOf(const TypeDescription& type, bool argument) {
  switch (type.vt) {
    case VT_USERDEFINED: return type.name.empty() ? "Any" : type.name;
    case VT_I1:
    case VT_UI1:
    case VT_I2:
    case VT_UI2:
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_I8:
    case VT_UI8:
    case VT_ERROR: return "int";
    case VT_R4:
    case VT_R8: return "float";
    case VT_BOOL: return "bool";
    case VT_BSTR: return argument ? "str | os.PathLike[str]" : "str";
    case VT_DATE: return argument ? "datetime.date" : "datetime.datetime";
    case VT_SAFEARRAY: return type.element == VT_UI1 ? "bytes" : "Any";
    case VT_VOID:
    case VT_HRESULT: return "None";
    default: return "Any";
  }
}

PythonMember PythonMemberOf(const MemberDescription& member) {
  PythonMember out;
  out.name = member.name;
  out.help = member.help;
  out.returns = PythonTypeOf(member.returns, false);
  for (const ParameterDescription& param : member.parameters) {
    PythonParameter shown;
    shown.name = param.name;
    shown.type = PythonTypeOf(param.type, true);
    shown.optional = param.optional;
    // The annotation must be set before this, because it picks the form of the literal: the number
    // 1 is "True" for bool and "1" for int. A default that has no literal leaves the value empty
    // while the parameter stays optional.
    if (param.value) shown.value = DefaultLiteral(*param.value, shown.type);
    out.parameters.push_back(std::move(shown));
  }
  return out;
}

std::string SignatureText(const PythonMember& member) {
  std::string text = member.name + "(";
  for (size_t i = 0; i < member.parameters.size(); ++i) {
    const PythonParameter& param = member.parameters[i];
    if (i > 0) text += ", ";
    text += param.name + ": " + param.type;
    // An optional parameter with no literal is printed as "= Missing", so the signature still
    // shows it may be left out.
    if (param.optional) text += " = " + param.value.value_or("Missing");
  }
  return text + ") -> " + member.returns;
}

std::string DocumentationText(const PythonMember& member) {
  std::string text = SignatureText(member);
  // The blank line sets the signature apart from the help; without help the signature stands
  // alone.
  if (!member.help.empty()) text += "\n\n" + member.help;
  return text;
}
