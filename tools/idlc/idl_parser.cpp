/*
 * Turns the text of an interface description into a Module by recursive descent over a token list.
 * Tokenize produces the whole list first, a single cursor walks it without backing up, and each
 * construct is built in a local object that joins its Module list once it is complete; the library
 * is the exception, filled in place because its items are recorded in it as they are read.
 * Attributes are read before the construct that owns them is known, so they are held raw and given
 * meaning later by a table of handlers. Names of types, bases and coclass interfaces stay plain
 * text until ResolveAndCheck runs over the finished Module. Bad input ends the parse at the first
 * problem with an IdlError.
 */
#include "idl_parser.h"

#include <cctype>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <sstream>

#include "idl_checks.h"
#include "idl_error.h"
#include "idl_tokenizer.h"

namespace idl {

namespace {

// An attribute as written, before the construct that carries it gives it a meaning.
struct RawAttribute {
  std::string name;
  std::vector<Token> arguments;  // the tokens between the parentheses, commas included
  bool has_parentheses = false;
  SourcePosition position;
};

// Attributes accepted and dropped: they carry help-system details the outputs do not use.
const std::set<std::string> kIgnoredAttributes = {"helpcontext", "helpfile", "helpstringcontext"};

// Reads the 36-character form by fixed offsets: the groups start at 0, 9, 14, 19 and 24, with
// dashes at 8, 13, 18 and 23. For 00020400-0000-0000-C000-000000000046, data1 becomes 0x00020400,
// data4 starts with 0xC0 and ends with 0x46. Braces make the text 38 long, so that form is
// rejected.
Guid ParseGuidText(const std::string& text, const SourcePosition& at) {
  Guid guid;
  // Reads `count` hex digits from offset `from`, most significant first, and throws on anything
  // else. The unsigned char casts matter because the character functions are undefined for
  // negative char values.
  auto hex = [&](size_t from, size_t count) -> uint64_t {
    uint64_t value = 0;
    for (size_t i = from; i < from + count; ++i) {
      if (i >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i])))
        throw IdlError(at, "malformed uuid '" + text + "'");
      unsigned char c = static_cast<unsigned char>(text[i]);
      // Lower-casing first lets both cases share one formula: 'C' becomes 'c', and 'c' - 'a' + 10
      // is 12.
      value = value * 16 + static_cast<uint64_t>(std::isdigit(c) ? c - '0' : std::tolower(c) - 'a' + 10);
    }
    return value;
  };
  // This has to come before the first call of hex, since indexing the dash positions relies on the
  // length having been compared first.
  if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-')
    throw IdlError(at, "malformed uuid '" + text + "'");
  guid.data1 = static_cast<uint32_t>(hex(0, 8));
  guid.data2 = static_cast<uint16_t>(hex(9, 4));
  guid.data3 = static_cast<uint16_t>(hex(14, 4));
  guid.data4[0] = static_cast<uint8_t>(hex(19, 2));
  guid.data4[1] = static_cast<uint8_t>(hex(21, 2));
  // The last group holds six bytes, two digits each: i = 0 reads offsets 24 and 25, i = 5 reads 34
  // and 35, the end of the text.
  for (size_t i = 0; i < 6; ++i) guid.data4[2 + i] = static_cast<uint8_t>(hex(24 + 2 * i, 2));
  return guid;
}

// A whole number as written: decimal or 0x hex, no suffixes.
int64_t ParseNumber(const Token& token) {
  const std::string& text = token.text;
  // At least one digit must follow the prefix. A bare "0x" therefore counts as decimal and fails
  // in the loop at the 'x'.
  bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  size_t start = hex ? 2 : 0;
  if (start >= text.size()) throw IdlError(token.position, "malformed number '" + text + "'");
  uint64_t value = 0;
  for (size_t i = start; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    int digit;
    if (std::isdigit(c))
      digit = c - '0';
    else if (hex && std::isxdigit(c))
      digit = std::tolower(c) - 'a' + 10;
    else
      throw IdlError(token.position, "malformed number '" + text + "'");
    value = value * (hex ? 16 : 10) + static_cast<uint64_t>(digit);
    // Testing after each digit, not once at the end, keeps the 64-bit sum from wrapping on very
    // long input: the value is at most 0xFFFFFFFF before each step, and sixteen times that plus 15
    // still fits. The result is between 0 and 4294967295; a minus sign is the caller's business.
    if (value > std::numeric_limits<uint32_t>::max())
      throw IdlError(token.position, "number '" + text + "' does not fit 32 bits");
  }
  return static_cast<int64_t>(value);
}

// Parse methods share the cursor at_ and the growing module_. Each is entered with the cursor on
// the first token of its construct and leaves it just past the last one. The Is... tests only
// look; the Expect... methods consume on success and throw otherwise.
class Parser {
 public:
  Parser(std::vector<Token> tokens, std::string file) : tokens_(std::move(tokens)) { module_.file = std::move(file); }

  // Moves the result out, so a Parser is good for one Run.
  Module Run() {
    while (!AtEnd()) ParseTopLevel();
    return std::move(module_);
  }

 private:
  // --- token access ---
  const Token& Peek(size_t ahead = 0) const {
    size_t i = at_ + ahead;
    // Looking past the end yields the last token, which lets callers look ahead without a bounds
    // check. This needs a non-empty list whose last token is End, as AtEnd would otherwise not
    // become true.
    return i < tokens_.size() ? tokens_[i] : tokens_.back();
  }
  bool AtEnd() const { return Peek().kind == TokenKind::End; }
  // End is not consumed, so repeated calls keep returning it. The reference points into tokens_,
  // which does not change after construction, and therefore stays valid while the cursor moves on;
  // ParseType relies on that.
  const Token& Next() {
    const Token& token = Peek();
    if (token.kind != TokenKind::End) ++at_;
    return token;
  }
  bool IsPunct(const char* p, size_t ahead = 0) const {
    return Peek(ahead).kind == TokenKind::Punct && Peek(ahead).text == p;
  }
  bool IsWord(const char* w, size_t ahead = 0) const {
    return Peek(ahead).kind == TokenKind::Identifier && Peek(ahead).text == w;
  }
  static std::string Describe(const Token& token) {
    switch (token.kind) {
      case TokenKind::End: return "end of file";
      case TokenKind::String: return "string \"" + token.text + "\"";
      default: return "'" + token.text + "'";
    }
  }
  // Reports the token under the cursor, so it must be called before that token is consumed.
  [[noreturn]] void Unexpected(const std::string& wanted) const {
    throw IdlError(Peek().position, "expected " + wanted + ", found " + Describe(Peek()));
  }
  void ExpectPunct(const char* p) {
    if (!IsPunct(p)) Unexpected(std::string("'") + p + "'");
    Next();
  }
  void ExpectWord(const char* w) {
    if (!IsWord(w)) Unexpected(std::string("'") + w + "'");
    Next();
  }
  const Token& ExpectIdentifier(const char* what) {
    if (Peek().kind != TokenKind::Identifier) Unexpected(what);
    return Next();
  }
  const Token& ExpectString(const char* what) {
    if (Peek().kind != TokenKind::String) Unexpected(what);
    return Next();
  }
  void SkipOptionalSemicolon() {
    if (IsPunct(";")) Next();
  }

  // --- attributes ---
  std::vector<RawAttribute> ParseAttributes() {
    // An absent list gives an empty result, which callers treat like a construct without
    // attributes. Empty brackets are an error, as is a comma before the closing bracket, because a
    // name must follow '[' and each comma.
    std::vector<RawAttribute> attributes;
    if (!IsPunct("[")) return attributes;
    Next();
    for (;;) {
      RawAttribute attribute;
      attribute.position = Peek().position;
      attribute.name = ExpectIdentifier("an attribute name").text;
      if (IsPunct("(")) {
        attribute.has_parentheses = true;
        Next();
        int depth = 0;
        // Nested parentheses are kept among the arguments; the one that closes the attribute is
        // not. For "((1))" the inner '(' raises depth to 1, the first ')' lowers it to 0 and is
        // stored, and the second ')' meets depth 0 and ends the loop.
        while (depth > 0 || !IsPunct(")")) {
          // Without this test an unclosed list would loop forever, since Next stays on End. The
          // position given is that of the attribute, which is more useful than the end of the
          // file.
          if (AtEnd()) throw IdlError(attribute.position, "unclosed '(' in attribute '" + attribute.name + "'");
          if (IsPunct("(")) ++depth;
          if (IsPunct(")")) --depth;
          attribute.arguments.push_back(Next());
        }
        Next();
      }
      attributes.push_back(std::move(attribute));
      if (IsPunct(",")) {
        Next();
        continue;
      }
      if (IsPunct("]")) {
        Next();
        return attributes;
      }
      Unexpected("',' or ']' in attribute list");
    }
  }

  using AttributeHandler = std::function<void(const RawAttribute&)>;

  // Hands each attribute to its handler; unknown or repeated attributes are errors.
  static void ApplyAttributes(const std::vector<RawAttribute>& attributes, const std::string& owner,
                              const std::map<std::string, AttributeHandler>& handlers) {
    // Names already handled on this construct. Handlers run in the order written, so a rule that
    // combines two attributes belongs after this call, as the retval check in ParseParameter
    // shows.
    std::set<std::string> seen;
    for (const RawAttribute& attribute : attributes) {
      // Skipped before the other tests, so these names are accepted on any construct, with any
      // arguments and more than once.
      if (kIgnoredAttributes.count(attribute.name)) continue;
      auto handler = handlers.find(attribute.name);
      if (handler == handlers.end())
        throw IdlError(attribute.position, "unknown attribute '" + attribute.name + "' on " + owner);
      if (!seen.insert(attribute.name).second)
        throw IdlError(attribute.position, "attribute '" + attribute.name + "' given twice on " + owner);
      handler->second(attribute);
    }
  }

  // Serves in two ways: as a first step inside handlers that set a flag, and directly as the
  // handler of attributes that are accepted but leave no trace in the Module, such as "public".
  static void NoArguments(const RawAttribute& a) {
    if (a.has_parentheses) throw IdlError(a.position, "attribute '" + a.name + "' takes no argument");
  }
  static const Token& SingleArgument(const RawAttribute& a) {
    // Counts tokens, not comma-separated values, so "-1" written as two tokens does not pass.
    // Signed numbers go through IntegerArgument.
    if (a.arguments.size() != 1) throw IdlError(a.position, "attribute '" + a.name + "' takes one argument");
    return a.arguments.front();
  }
  static Guid GuidArgument(const RawAttribute& a) {
    const Token& token = SingleArgument(a);
    // A uuid may be written bare or in quotes; both end in ParseGuidText and must have the same
    // shape.
    if (token.kind != TokenKind::Guid && token.kind != TokenKind::String)
      throw IdlError(token.position, "attribute 'uuid' needs a GUID");
    return ParseGuidText(token.text, token.position);
  }
  static std::string StringArgument(const RawAttribute& a) {
    const Token& token = SingleArgument(a);
    if (token.kind != TokenKind::String) throw IdlError(token.position, "attribute '" + a.name + "' needs a string");
    return token.text;
  }
  // A whole number, optionally negative; hex values above 0x7FFFFFFF wrap as 32-bit patterns do.
  static int64_t IntegerArgument(const RawAttribute& a) {
    bool negative = !a.arguments.empty() && a.arguments[0].kind == TokenKind::Punct && a.arguments[0].text == "-";
    // The sign is a token of its own: "-5" arrives as two tokens and leaves a count of 1, while a
    // lone "-" leaves 0 and is rejected.
    size_t count = a.arguments.size() - (negative ? 1 : 0);
    // The empty Token stands in when there are no arguments, because back() on an empty vector is
    // undefined. The count test then rejects that case.
    const Token& token = a.arguments.empty() ? Token{} : a.arguments.back();
    if (count != 1 || token.kind != TokenKind::Number)
      throw IdlError(a.arguments.empty() ? a.position : a.arguments.front().position,
                     "attribute '" + a.name + "' needs a whole number");
    int64_t value = ParseNumber(token);
    return negative ? -value : value;
  }
  static int32_t Int32Argument(const RawAttribute& a) {
    int64_t value = IntegerArgument(a);
    // Only the lower bound needs a test, because ParseNumber has already capped the upper one at
    // 0xFFFFFFFF. The casts then keep the low 32 bits: 0xFFFFFFFC and -4 both give -4.
    if (value < std::numeric_limits<int32_t>::min())
      throw IdlError(a.position, "attribute '" + a.name + "' value does not fit 32 bits");
    return static_cast<int32_t>(static_cast<uint32_t>(value));
  }

  // --- top level ---
  void ParseTopLevel() {
    if (IsPunct(";")) {
      Next();
      return;
    }
    if (IsWord("import")) {
      ParseImport();
      return;
    }
    // In a typedef the attributes follow the keyword, so it is tested before ParseAttributes, and
    // ParseTypedef reads its own list. An attribute list in front of the word typedef ends in the
    // error below.
    if (IsWord("typedef")) {
      ParseTypedef(false);
      return;
    }
    std::vector<RawAttribute> attributes = ParseAttributes();
    if (IsWord("interface")) {
      ParseInterface(attributes, false);
    } else if (IsWord("library")) {
      // Must be refused here, since ParseLibrary creates the library afresh and would discard what
      // an earlier block had collected.
      if (module_.library) throw IdlError(Peek().position, "only one library block is allowed");
      ParseLibrary(attributes);
    } else if (IsWord("coclass")) {
      throw IdlError(Peek().position, "a coclass must be declared inside the library block");
    } else {
      Unexpected("a declaration (import, typedef, interface or library)");
    }
  }

  void ParseImport() {
    Next();
    for (;;) {
      // Only the name is kept; the imported file is not opened by the parser.
      module_.imports.push_back(ExpectString("a file name to import").text);
      if (!IsPunct(",")) break;
      Next();
    }
    ExpectPunct(";");
  }

  // Call this after the object has been added to its list, with its index there. A library
  // declaration goes into both lists, so module_.library must already exist when in_library is
  // true; ParseLibrary ensures this by creating it before reading any item.
  void Declare(DeclarationKind kind, size_t index, bool in_library) {
    module_.declarations.push_back({kind, index});
    if (in_library) module_.library->items.push_back({kind, index});
  }

  // typedef [attributes] struct [tag] { type name [ '[' size ']' ]; ... } name;
  void ParseStruct(const std::vector<RawAttribute>& attributes, bool in_library) {
    // ParseTypedef has already read the typedef keyword and the attributes; the cursor is on
    // "struct".
    Struct result;
    result.position = Peek().position;
    Next();
    if (Peek().kind == TokenKind::Identifier) result.tag = Next().text;
    ExpectPunct("{");
    while (!IsPunct("}")) {
      if (AtEnd()) throw IdlError(result.position, "unclosed '{' of structure");
      StructField field;
      field.type = ParseType();
      field.position = Peek().position;
      field.name = ExpectIdentifier("a field name").text;
      if (IsPunct("[")) {
        Next();
        if (Peek().kind != TokenKind::Number) Unexpected("an array size");
        int64_t size = ParseNumber(Next());
        // Allows 1 to 65535 elements. Zero is an error, so a present array_size is never 0, and a
        // plain field is told apart by the value being absent.
        if (size <= 0 || size > 0xFFFF)
          throw IdlError(field.position, "array size of '" + field.name + "' out of range");
        field.array_size = uint32_t(size);
        ExpectPunct("]");
      }
      ExpectPunct(";");
      result.fields.push_back(std::move(field));
    }
    Next();
    if (result.fields.empty()) throw IdlError(result.position, "a structure needs at least one field");
    result.name = ExpectIdentifier("the typedef name").text;
    ExpectPunct(";");
    // Attributes are applied only now because the typedef name comes last and the error texts
    // quote it. The handlers hold references to result, which is fine as they run inside this
    // call, before result is moved away.
    ApplyAttributes(attributes, "structure '" + result.name + "'",
                    {{"uuid", [&](const RawAttribute& a) { result.uuid = GuidArgument(a); }},
                     {"helpstring", [&](const RawAttribute& a) { result.helpstring = StringArgument(a); }},
                     {"public", NoArguments}});
    module_.structs.push_back(std::move(result));
    Declare(DeclarationKind::Struct, module_.structs.size() - 1, in_library);
  }

  // typedef [attributes] enum [tag] { NAME [= value], ... } name;
  void ParseTypedef(bool in_library) {
    Next();
    std::vector<RawAttribute> attributes = ParseAttributes();
    if (IsWord("struct")) {
      ParseStruct(attributes, in_library);
      return;
    }
    Enum result;
    result.position = Peek().position;
    if (!IsWord("enum")) Unexpected("'enum' or 'struct' (only enumerations and structures can be typedef'd)");
    Next();
    if (Peek().kind == TokenKind::Identifier) result.tag = Next().text;
    ExpectPunct("{");
    // The value a constant gets when none is written: one more than the one before. A = 5, B, C =
    // -1, D gives 5, 6, -1, 0. It is 64 bits wide so that adding 1 to 2147483647 does not
    // overflow; a following constant without a value then fails the range test.
    int64_t next_value = 0;
    while (!IsPunct("}")) {
      if (AtEnd()) throw IdlError(result.position, "unclosed '{' of enumeration");
      EnumConstant constant;
      constant.position = Peek().position;
      constant.name = ExpectIdentifier("an enumeration constant").text;
      constant.value = next_value;
      if (IsPunct("=")) {
        Next();
        bool negative = IsPunct("-");
        if (negative) Next();
        if (Peek().kind != TokenKind::Number) Unexpected("a whole number");
        int64_t value = ParseNumber(Next());
        constant.value = negative ? -value : value;
      }
      // Unlike the id attribute, enumeration values do not wrap: 0xFFFFFFFF is 4294967295 here and
      // is rejected, so -1 must be written as such.
      if (constant.value < std::numeric_limits<int32_t>::min() || constant.value > std::numeric_limits<int32_t>::max())
        throw IdlError(constant.position, "value of '" + constant.name + "' does not fit 32 bits");
      next_value = constant.value + 1;
      result.constants.push_back(std::move(constant));
      // Going back to the loop test after a comma allows one before the closing brace. An
      // enumeration without constants also passes, whereas a structure must have a field.
      if (IsPunct(",")) {
        Next();
        continue;
      }
      if (!IsPunct("}")) Unexpected("',' or '}' in enumeration");
    }
    Next();
    result.name = ExpectIdentifier("the typedef name").text;
    ExpectPunct(";");
    ApplyAttributes(attributes, "enumeration '" + result.name + "'",
                    {{"uuid", [&](const RawAttribute& a) { result.uuid = GuidArgument(a); }},
                     {"helpstring", [&](const RawAttribute& a) { result.helpstring = StringArgument(a); }},
                     {"v1_enum", NoArguments},
                     {"public", NoArguments}});
    module_.enums.push_back(std::move(result));
    Declare(DeclarationKind::Enum, module_.enums.size() - 1, in_library);
  }

  void ParseInterface(const std::vector<RawAttribute>& attributes, bool in_library) {
    // The position of the keyword is kept for the forward-declaration error; result.position
    // points at the name.
    SourcePosition keyword = Next().position;
    Interface result;
    result.position = Peek().position;
    result.name = ExpectIdentifier("an interface name").text;
    if (IsPunct(";")) {  // a forward declaration: nothing to record
      if (!attributes.empty()) throw IdlError(keyword, "a forward declaration takes no attributes");
      Next();
      return;
    }
    ApplyAttributes(attributes, "interface '" + result.name + "'",
                    {{"uuid", [&](const RawAttribute& a) { result.uuid = GuidArgument(a); }},
                     {"helpstring", [&](const RawAttribute& a) { result.helpstring = StringArgument(a); }},
                     {"object",
                      [&](const RawAttribute& a) {
                        NoArguments(a);
                        result.object = true;
                      }},
                     {"dual",
                      [&](const RawAttribute& a) {
                        NoArguments(a);
                        result.dual = true;
                      }},
                     {"nonextensible",
                      [&](const RawAttribute& a) {
                        NoArguments(a);
                        result.nonextensible = true;
                      }},
                     {"oleautomation",
                      [&](const RawAttribute& a) {
                        NoArguments(a);
                        result.oleautomation = true;
                      }},
                     {"pointer_default", [&](const RawAttribute& a) {
                        const Token& token = SingleArgument(a);
                        if (token.text == "unique")
                          result.pointer_default = PointerDefault::Unique;
                        else if (token.text == "ref")
                          result.pointer_default = PointerDefault::Ref;
                        else if (token.text == "ptr")
                          result.pointer_default = PointerDefault::Ptr;
                        else
                          throw IdlError(token.position, "pointer_default needs unique, ref or ptr");
                      }}});
    if (IsPunct(":")) {
      Next();
      // The base stays a name here and base_index stays empty, because the base may be defined
      // further down.
      result.base_name = ExpectIdentifier("a base interface name").text;
    }
    ExpectPunct("{");
    while (!IsPunct("}")) {
      if (AtEnd()) throw IdlError(result.position, "unclosed '{' of interface '" + result.name + "'");
      result.methods.push_back(ParseMethod());
    }
    Next();
    SkipOptionalSemicolon();
    module_.interfaces.push_back(std::move(result));
    Declare(DeclarationKind::Interface, module_.interfaces.size() - 1, in_library);
  }

  Method ParseMethod() {
    std::vector<RawAttribute> attributes = ParseAttributes();
    Method method;
    method.return_type = ParseType();
    method.position = Peek().position;
    method.name = ExpectIdentifier("a method name").text;
    std::string owner = "method '" + method.name + "'";
    bool kind_set = false;
    // Builds the handler for one of the three property attributes. The returned lambda copies k,
    // since the parameter is gone by the time the handler runs, while kind_set and method outlive
    // it and are held by reference.
    auto kind = [&](InvokeKind k) {
      return [&, k](const RawAttribute& a) {
        NoArguments(a);
        // ApplyAttributes catches the same name given twice; this flag catches two different ones,
        // such as propget with propput.
        if (kind_set) throw IdlError(a.position, "only one of propget, propput and propputref is allowed");
        kind_set = true;
        method.kind = k;
      };
    };
    ApplyAttributes(attributes, owner,
                    {{"id", [&](const RawAttribute& a) { method.id = Int32Argument(a); }},
                     {"propget", kind(InvokeKind::PropertyGet)},
                     {"propput", kind(InvokeKind::PropertyPut)},
                     {"propputref", kind(InvokeKind::PropertyPutRef)},
                     {"helpstring", [&](const RawAttribute& a) { method.helpstring = StringArgument(a); }},
                     {"restricted",
                      [&](const RawAttribute& a) {
                        NoArguments(a);
                        method.restricted = true;
                      }},
                     {"hidden", [&](const RawAttribute& a) {
                        NoArguments(a);
                        method.hidden = true;
                      }}});
    ExpectPunct("(");
    // "(void)" means no parameters. The look-ahead for ')' is what separates it from a first
    // parameter of type void*, which must reach ParseParameter.
    if (IsWord("void") && IsPunct(")", 1)) Next();
    while (!IsPunct(")")) {
      method.parameters.push_back(ParseParameter());
      if (IsPunct(",")) {
        Next();
        continue;
      }
      if (!IsPunct(")")) Unexpected("',' or ')' in parameter list");
    }
    Next();
    ExpectPunct(";");
    return method;
  }

  Parameter ParseParameter() {
    std::vector<RawAttribute> attributes = ParseAttributes();
    Parameter parameter;
    parameter.type = ParseType();
    parameter.position = Peek().position;
    parameter.name = ExpectIdentifier("a parameter name").text;
    ApplyAttributes(attributes, "parameter '" + parameter.name + "'",
                    {{"in",
                      [&](const RawAttribute& a) {
                        NoArguments(a);
                        parameter.in = true;
                      }},
                     {"out",
                      [&](const RawAttribute& a) {
                        NoArguments(a);
                        parameter.out = true;
                      }},
                     {"retval",
                      [&](const RawAttribute& a) {
                        NoArguments(a);
                        parameter.retval = true;
                      }},
                     {"optional",
                      [&](const RawAttribute& a) {
                        NoArguments(a);
                        parameter.optional = true;
                      }},
                     {"defaultvalue", [&](const RawAttribute& a) {
                        DefaultValue value;
                        // A single string token is kept as text; anything else must be a whole
                        // number, with or without a minus sign, or IntegerArgument throws.
                        if (a.arguments.size() == 1 && a.arguments[0].kind == TokenKind::String) {
                          value.is_string = true;
                          value.text = a.arguments[0].text;
                        } else {
                          value.integer = IntegerArgument(a);
                        }
                        parameter.default_value = value;
                      }}});
    // Tested after all attributes are in, so [out, retval] and [retval, out] are treated alike.
    if (parameter.retval && !parameter.out)
      throw IdlError(parameter.position, "retval parameter '" + parameter.name + "' must also be out");
    // An out value is written through its parameter: "[out] long* x" has pointer level 1 and
    // passes, "[out] long x" has level 0 and does not.
    if (parameter.out && parameter.type.pointer_level == 0)
      throw IdlError(parameter.position, "out parameter '" + parameter.name + "' must be a pointer");
    return parameter;
  }

  // [const] base-type '*'*
  TypeRef ParseType() {
    TypeRef type;
    // A leading const is accepted and dropped; TypeRef does not record it.
    if (IsWord("const")) Next();
    type.position = Peek().position;
    const Token& word = ExpectIdentifier("a type");
    static const std::map<std::string, BaseType> kBaseTypes = {
        {"void", BaseType::Void},       {"long", BaseType::Long},
        {"short", BaseType::Short},     {"int", BaseType::Int},
        {"char", BaseType::Char},       {"byte", BaseType::Byte},
        {"float", BaseType::Float},     {"double", BaseType::Double},
        {"BSTR", BaseType::Bstr},       {"VARIANT_BOOL", BaseType::VariantBool},
        {"DATE", BaseType::Date},       {"VARIANT", BaseType::Variant},
        {"HRESULT", BaseType::Hresult}, {"SCODE", BaseType::Scode},
    };
    // "unsigned" alone means unsigned int. The next word is taken only if it is one of these four,
    // all of them keys of the table, so at() finds it; any other word is left for the caller as
    // the name.
    if (word.text == "unsigned") {
      type.is_unsigned = true;
      type.base = BaseType::Int;
      if (IsWord("long") || IsWord("short") || IsWord("int") || IsWord("char")) type.base = kBaseTypes.at(Next().text);
    } else if (auto base = kBaseTypes.find(word.text); base != kBaseTypes.end()) {
      type.base = base->second;
      // The int in "long int" and "short int" adds nothing and is skipped, otherwise it would be
      // read as the name being declared.
      if ((type.base == BaseType::Long || type.base == BaseType::Short) && IsWord("int")) Next();
    } else {
      // IUnknown, IDispatch and the file's own types are told apart once everything is read.
      type.base = BaseType::Named;
      type.name = word.text;
    }
    while (IsPunct("*")) {
      Next();
      ++type.pointer_level;
    }
    return type;
  }

  void ParseLibrary(const std::vector<RawAttribute>& attributes) {
    Next();
    // Created before anything is read, because the items write to it through module_. The
    // reference below stays valid during the block, since ParseLibraryItem accepts no nested
    // library.
    module_.library.emplace();
    Library& library = *module_.library;
    library.position = Peek().position;
    library.name = ExpectIdentifier("a library name").text;
    ApplyAttributes(attributes, "library '" + library.name + "'",
                    {{"uuid", [&](const RawAttribute& a) { library.uuid = GuidArgument(a); }},
                     {"helpstring", [&](const RawAttribute& a) { library.helpstring = StringArgument(a); }},
                     {"lcid", [&](const RawAttribute& a) { library.lcid = static_cast<uint32_t>(IntegerArgument(a)); }},
                     {"version", [&](const RawAttribute& a) { ParseVersion(a, library); }}});
    ExpectPunct("{");
    while (!IsPunct("}")) {
      if (AtEnd()) throw IdlError(library.position, "unclosed '{' of library '" + library.name + "'");
      ParseLibraryItem();
    }
    Next();
    SkipOptionalSemicolon();
  }

  static void ParseVersion(const RawAttribute& a, Library& library) {
    const Token& token = SingleArgument(a);
    // Splits the text at the first dot: "1.10" gives major 1 and minor 10, not a fraction, and "2"
    // gives 2 and 0. "1." has an empty minor part and is rejected; "1.2.3" fails in ParseNumber at
    // the second dot.
    size_t dot = token.text.find('.');
    // Copies of the token keep its position, so an error in either half still points at the
    // version.
    Token major = token, minor = token;
    major.text = token.text.substr(0, dot);
    minor.text = dot == std::string::npos ? "0" : token.text.substr(dot + 1);
    if (token.kind != TokenKind::Number || major.text.empty() || minor.text.empty())
      throw IdlError(token.position, "version needs the form major.minor");
    int64_t major_value = ParseNumber(major), minor_value = ParseNumber(minor);
    if (major_value > 0xFFFF || minor_value > 0xFFFF) throw IdlError(token.position, "version parts must fit 16 bits");
    library.version_major = static_cast<uint16_t>(major_value);
    library.version_minor = static_cast<uint16_t>(minor_value);
  }

  // Handles one item of the block, passing true for in_library so that Declare also lists it under
  // the library. Imports and nested libraries are not accepted here.
  void ParseLibraryItem() {
    if (IsPunct(";")) {
      Next();
      return;
    }
    if (IsWord("importlib")) {
      Next();
      ExpectPunct("(");
      module_.library->importlibs.push_back(ExpectString("a type library file name").text);
      ExpectPunct(")");
      ExpectPunct(";");
      return;
    }
    if (IsWord("typedef")) {
      ParseTypedef(true);
      return;
    }
    std::vector<RawAttribute> attributes = ParseAttributes();
    if (IsWord("interface"))
      ParseInterface(attributes, true);
    else if (IsWord("coclass"))
      ParseCoclass(attributes);
    else
      Unexpected("a library item (importlib, typedef, interface or coclass)");
  }

  void ParseCoclass(const std::vector<RawAttribute>& attributes) {
    Next();
    Coclass result;
    result.position = Peek().position;
    result.name = ExpectIdentifier("a coclass name").text;
    ApplyAttributes(attributes, "coclass '" + result.name + "'",
                    {{"uuid", [&](const RawAttribute& a) { result.uuid = GuidArgument(a); }},
                     {"helpstring", [&](const RawAttribute& a) { result.helpstring = StringArgument(a); }}});
    ExpectPunct("{");
    while (!IsPunct("}")) {
      if (AtEnd()) throw IdlError(result.position, "unclosed '{' of coclass '" + result.name + "'");
      std::vector<RawAttribute> item_attributes = ParseAttributes();
      CoclassInterface item;
      // A coclass only refers to interfaces by name. interface_index keeps its initial 0 until
      // ResolveAndCheck, so it means nothing before then.
      ExpectWord("interface");
      item.position = Peek().position;
      item.name = ExpectIdentifier("an interface name").text;
      ExpectPunct(";");
      ApplyAttributes(item_attributes, "coclass interface '" + item.name + "'",
                      {{"default",
                        [&](const RawAttribute& a) {
                          NoArguments(a);
                          item.is_default = true;
                        }},
                       {"source", [&](const RawAttribute& a) {
                          NoArguments(a);
                          item.is_source = true;
                        }}});
      result.interfaces.push_back(std::move(item));
    }
    Next();
    SkipOptionalSemicolon();
    module_.coclasses.push_back(std::move(result));
    // The flag is fixed at true because a coclass is reached only through ParseLibraryItem;
    // ParseTopLevel refuses one outside the block.
    Declare(DeclarationKind::Coclass, module_.coclasses.size() - 1, true);
  }

  std::vector<Token> tokens_;
  // Index of the next unread token. Only Next moves it, one step forward at a time, and it does
  // not pass End.
  size_t at_ = 0;
  Module module_;
};

}  // namespace

// Checks run only after the whole text is parsed, which lets a type be used above its definition.
// Either step may throw IdlError, so a caller that gets a Module has one with its names resolved.
// `file` is used for positions and Module::file and is not opened.
Module ParseIdl(std::string_view text, const std::string& file) {
  Module module = Parser(Tokenize(text, file), file).Run();
  ResolveAndCheck(module);
  return module;
}

Module ParseIdlFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // Line and column are 0 because the failure belongs to the file as a whole.
  if (!in) throw IdlError({path, 0, 0}, "cannot read the file");
  std::ostringstream text;
  // An empty file inserts nothing and sets the fail bit of `text`, but str() still returns an
  // empty string, which is then parsed like any other text.
  text << in.rdbuf();
  return ParseIdl(text.str(), path);
}

}  // namespace idl
