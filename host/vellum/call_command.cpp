#include "host/vellum/call_command.h"

#include <qbplatform.h>
#include <atlbase.h>

#include <cstdio>
#include <functional>
#include <map>
#include <optional>

#include "host/automation/invoke_member.h"
#include "host/automation/owned_variant.h"
#include "host/automation/type_library.h"
#include "host/vellum/call_expression.h"
#include "host/vellum/command_line.h"
#include "host/vellum/field_values.h"
#include "host/vellum/file_batch.h"
#include "host/vellum/host_text.h"
#include "host/vellum/json_text.h"
#include "host/vellum/usage_texts.h"

namespace {

struct CallError {
  std::string text;
};

std::string MemberText(const MemberCall& call) { return "'" + call.name + "'"; }

// The enumeration constants of the object's type library, by name, read once.
class EnumerationNames {
 public:
  std::optional<LONG> Find(IDispatch* object, const std::string& name) {
    if (!m_loaded) Load(object);
    auto found = m_values.find(name);
    if (found == m_values.end()) return std::nullopt;
    return found->second;
  }

 private:
  void Load(IDispatch* object) {
    m_loaded = true;
    m_values = EnumerationConstants(object);
  }

  bool m_loaded = false;
  std::map<std::string, LONG> m_values;
};

class Evaluator {
 public:
  // Calls one member of `object`: a get or method, or with `assigned` a property put.
  // The result goes into `result`; a failure into `error`.
  bool Invoke(IDispatch* object, const MemberCall& call, const CallValue* assigned, OwnedVariant& result,
              CallError& error) {
    DispatchArguments arguments(call.args.size(), assigned != nullptr);
    for (size_t i = 0; i < call.args.size(); ++i)
      if (!ToVariant(object, call.args[i], arguments.Argument(i), error)) return false;
    if (assigned && !ToVariant(object, *assigned, arguments.Assigned(), error)) return false;
    const WORD flags = assigned ? WORD(DISPATCH_PROPERTYPUT) : WORD(DISPATCH_METHOD | DISPATCH_PROPERTYGET);
    InvokeFailure failure;
    if (InvokeByName(object, Utf16(call.name), flags, arguments, &result.v, failure)) return true;
    error.text = InvokeFailureText(failure, MemberText(call));
    return false;
  }

  // The chain from `start`: every member but the last must answer an object.
  bool Chain(IDispatch* start, const CallExpression& expression, OwnedVariant& result, CallError& error) {
    CComPtr<IDispatch> object(start);
    for (size_t i = 0; i < expression.chain.size(); ++i) {
      bool last = i + 1 == expression.chain.size();
      OwnedVariant step;
      if (!Invoke(object, expression.chain[i], last && expression.assigned ? &*expression.assigned : nullptr, step,
                  error))
        return false;
      if (last) {
        step.MoveTo(result.v);
        return true;
      }
      if (step.v.vt != VT_DISPATCH || step.v.pdispVal == nullptr) {
        error.text =
            MemberText(expression.chain[i]) + " gave no object to call " + MemberText(expression.chain[i + 1]) + " on";
        return false;
      }
      object = step.v.pdispVal;
    }
    return true;
  }

  // Every frame of the tag through _NewEnum and IEnumVARIANT, the chain evaluated on each.
  // `sink` (when given) receives each frame's value.
  using Sink = std::function<void(const VARIANT&)>;
  bool Each(IDispatch* tag, const CallExpression& expression, const Sink* sink, CallError& error) {
    MemberCall newEnum{"_NewEnum", {}};
    OwnedVariant enumerator;
    if (!Invoke(tag, newEnum, nullptr, enumerator, error)) return false;
    CComPtr<IEnumVARIANT> frames;
    if ((enumerator.v.vt != VT_UNKNOWN && enumerator.v.vt != VT_DISPATCH) || enumerator.v.punkVal == nullptr ||
        FAILED(enumerator.v.punkVal->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&frames)))) {
      error.text = "'_NewEnum' gave no enumerator";
      return false;
    }
    for (;;) {
      OwnedVariant frame;
      ULONG fetched = 0;
      if (frames->Next(1, &frame.v, &fetched) != S_OK || fetched != 1) return true;
      if (frame.v.vt != VT_DISPATCH || frame.v.pdispVal == nullptr) {
        error.text = "the enumerator gave something other than a frame";
        return false;
      }
      OwnedVariant value;
      if (!Chain(frame.v.pdispVal, expression, value, error)) return false;
      if (sink) (*sink)(value.v);
    }
  }

  // Static because ValueJson also uses it, without an Evaluator at hand.
  static std::string Print(const VARIANT& value) {
    char buffer[64];
    switch (value.vt) {
      case VT_EMPTY: return {};
      case VT_NULL: return "Null";
      case VT_BSTR: {
        const OLECHAR* text = value.bstrVal ? value.bstrVal : OLESTR("");
        if (text[0] == 0xFEFF) ++text;
        return Utf8(text);
      }
      case VT_BOOL: return value.boolVal ? "True" : "False";
      case VT_I2: return std::to_string(value.iVal);
      case VT_I4: return std::to_string(value.lVal);
      case VT_UI1: return std::to_string(value.bVal);
      case VT_R8:
      case VT_DATE:
        // Fifteen significant digits hide binary rounding noise: 0.1 + 0.2 shows as 0.3, and 1.0
        // as 1. A date is printed as its raw day number.
        std::snprintf(buffer, sizeof buffer, "%.15g", value.vt == VT_R8 ? value.dblVal : value.date);
        return buffer;
      case VT_DISPATCH: {
        if (value.pdispVal == nullptr) return "Nothing";
        CComPtr<ITypeInfo> info;
        CComBSTR name;
        // MEMBERID_NIL asks for the name of the type itself rather than of one of its members.
        if (SUCCEEDED(value.pdispVal->GetTypeInfo(0, LOCALE_USER_DEFAULT, &info)) &&
            SUCCEEDED(info->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr)))
          return Utf8(name);
        return "IDispatch";
      }
      case VT_UNKNOWN: return value.punkVal ? "IUnknown" : "Nothing";
      case VT_ARRAY | VT_UI1: {
        // These starting bounds describe an empty range, so the loop below does nothing if the
        // real ones cannot be read.
        LONG lower = 0, upper = -1;
        SafeArrayGetLBound(value.parray, 1, &lower);
        SafeArrayGetUBound(value.parray, 1, &upper);
        BYTE* data = nullptr;
        std::string out;
        if (SUCCEEDED(SafeArrayAccessData(value.parray, reinterpret_cast<void**>(&data)))) {
          for (LONG i = 0; i <= upper - lower; ++i) {
            // A space goes before every byte but the first: 1 and 255 print as "01 FF".
            std::snprintf(buffer, sizeof buffer, "%s%02X", i ? " " : "", data[i]);
            out += buffer;
          }
          SafeArrayUnaccessData(value.parray);
        }
        return out;
      }
      default: {
        VARIANT text;
        VariantInit(&text);
        // Prepared first as the fallback for a type that has no conversion to text.
        std::string out = "(a value of type " + std::to_string(value.vt) + ")";
        if (SUCCEEDED(VariantChangeType(&text, &value, 0, VT_BSTR))) out = Utf8(text.bstrVal);
        VariantClear(&text);
        return out;
      }
    }
  }

 private:
  // A parsed value as the VARIANT it is passed as; Invoke coerces it to the parameter.
  bool ToVariant(IDispatch* object, const CallValue& value, VARIANT& out, CallError& error) {
    switch (value.kind) {
      case CallValue::Kind::Omitted:
        out.vt = VT_ERROR;
        out.scode = DISP_E_PARAMNOTFOUND;
        return true;
      case CallValue::Kind::Integer:
        out.vt = VT_I4;
        out.lVal = LONG(value.integer);
        return true;
      case CallValue::Kind::Decimal:
        out.vt = VT_R8;
        out.dblVal = value.decimal;
        return true;
      case CallValue::Kind::Boolean:
        out.vt = VT_BOOL;
        out.boolVal = value.boolean ? VARIANT_TRUE : VARIANT_FALSE;
        return true;
      case CallValue::Kind::Text: {
        OleString text = Utf16(value.text);
        out.bstrVal = SysAllocStringLen(text.data(), UINT(text.size()));
        if (!out.bstrVal) {
          error.text = "out of memory";
          return false;
        }
        out.vt = VT_BSTR;
        return true;
      }
      case CallValue::Kind::Name: {
        std::optional<LONG> number = m_enumerations.Find(object, value.text);
        if (!number) {
          error.text = "unknown name '" + value.text + "' (not an enumeration constant of the type library)";
          return false;
        }
        out.vt = VT_I4;
        out.lVal = *number;
        return true;
      }
    }
    return false;
  }

  EnumerationNames m_enumerations;
};

}  // namespace

namespace {
// A value as JSON: text without its leading U+FEFF, numbers and truth values as such,
// objects by their type name, byte arrays as their size and SHA-256.
nlohmann::ordered_json ValueJson(const VARIANT& value, bool withData) {
  using json = nlohmann::ordered_json;
  // Types without a case of their own end in Print and therefore become JSON strings, 64-bit
  // integers among them. Empty, Null and null object pointers become JSON null.
  switch (value.vt) {
    case VT_EMPTY:
    case VT_NULL: return json();
    case VT_BSTR: return JsonText(ShownText(value.bstrVal));
    case VT_BOOL: return value.boolVal != VARIANT_FALSE;
    case VT_I2: return value.iVal;
    case VT_I4: return value.lVal;
    case VT_UI1: return value.bVal;
    case VT_R8: return value.dblVal;
    case VT_DATE: return value.date;
    case VT_DISPATCH:
    case VT_UNKNOWN:
      if (value.punkVal == nullptr) return json();
      return {{"object", Evaluator::Print(value)}};
    case VT_ARRAY | VT_UI1: {
      std::vector<uint8_t> bytes;
      BYTE* data = nullptr;
      // An array without elements skips the access and is reported as zero bytes.
      if (value.parray && value.parray->rgsabound[0].cElements > 0 &&
          SUCCEEDED(SafeArrayAccessData(value.parray, reinterpret_cast<void**>(&data)))) {
        bytes.assign(data, data + value.parray->rgsabound[0].cElements);
        SafeArrayUnaccessData(value.parray);
      }
      return JsonBinary(bytes, withData);
    }
    default: return Evaluator::Print(value);
  }
}

// An empty message prints the usage alone. The result 2 is the exit code for a malformed command
// line, also used for an expression that does not parse.
int UsageError(const std::string& message) {
  if (!message.empty()) std::fprintf(stderr, "vellum: %s\n", message.c_str());
  std::fputs(CommandUsage("call").c_str(), stderr);
  return 2;
}
}  // namespace

int CallCommand(const std::vector<std::string>& arguments) {
  FileCommandLine line = ParseFileCommandLine(CommandKind::Call, arguments);
  if (!line.error.empty()) return UsageError("call: unknown option '" + line.error + "'");
  // Without "--" the first operand is the one file and the rest are expressions.
  // With --files-from the operands are all expressions.
  std::vector<std::string> files = line.operands, texts;
  if (line.afterSeparator) {
    texts = *line.afterSeparator;
  } else if (line.filesFrom) {
    texts = files;
    files.clear();
  } else if (!files.empty()) {
    texts.assign(files.begin() + 1, files.end());
    files.resize(1);
  }
  std::string listError;
  if (!ReadListedFiles(line, files, listError)) {
    std::fprintf(stderr, "vellum: %s\n", listError.c_str());
    return 2;
  }
  if (files.empty() || texts.empty()) return UsageError("");
  std::vector<CallExpression> expressions;
  for (const std::string& text : texts) {
    std::string error;
    std::optional<CallExpression> expression = ParseCallExpression(text, error);
    if (!expression) {
      std::fprintf(stderr, "vellum: %s: %s\n", text.c_str(), error.c_str());
      return 2;
    }
    expressions.push_back(std::move(*expression));
  }
  const bool many = IsMany(files, line.recursive);
  // One evaluator for every file: the enumeration names are read from the type library once.
  Evaluator evaluator;
  BatchSettings settings;
  settings.recursive = line.recursive;
  settings.quiet = line.quiet;
  return RunBatch(files, settings, [&](IVellumTag* tag, const std::string& path) {
    // The type library comes from the server's registration (vellum register), as its
    // classes do.
    CComPtr<IDispatch> object;
    if (FAILED(tag->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&object))) || !object) {
      std::fprintf(stderr, "vellum: %s: the tag object has no IDispatch\n", path.c_str());
      return false;
    }
    CallError error;
    std::vector<std::string> lines;
    nlohmann::ordered_json values = nlohmann::ordered_json::array();
    Evaluator::Sink sink = [&](const VARIANT& value) {
      if (line.json)
        values.push_back(ValueJson(value, line.data));
      else
        lines.push_back(Evaluator::Print(value));
    };
    for (size_t i = 0; i < expressions.size(); ++i) {
      bool last = i + 1 == expressions.size();
      bool ok;
      if (expressions[i].each) {
        ok = evaluator.Each(object, expressions[i], last ? &sink : nullptr, error);
      } else {
        OwnedVariant value;
        ok = evaluator.Chain(object, expressions[i], value, error);
        if (ok && last && value.v.vt != VT_EMPTY) sink(value.v);
      }
      if (!ok) {
        std::fprintf(stderr, "vellum: %s%s%s: %s\n", many ? path.c_str() : "", many ? ": " : "", texts[i].c_str(),
                     error.text.c_str());
        return false;
      }
    }
    if (line.json) {
      std::printf("%s\n", JsonDocument({{"file", JsonFileName(path)}, {"values", std::move(values)}}).c_str());
      return true;
    }
    for (const std::string& shown : lines)
      std::printf("%s%s%s\n", many ? path.c_str() : "", many ? ": " : "", shown.c_str());
    return true;
  });
}
