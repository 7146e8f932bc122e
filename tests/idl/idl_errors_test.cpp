// Malformed descriptions fail with a message that says where.
#include <gtest/gtest.h>

#include "idl_error.h"
#include "idl_parser.h"

namespace {

// A minimal valid frame around the lines under test, which start on line 3.
std::string InInterface(const std::string& members) {
  return "import \"oaidl.idl\";\n"
         "[object, uuid(11111111-2222-3333-4444-555555555555), dual] interface IThing : IDispatch {\n" +
         members + "};\n";
}

// The line counts from 1 within text, and message_part need only occur somewhere in the message.
struct BadInput {
  const char* what;
  std::string text;
  int line;
  const char* message_part;
};

TEST(IdlErrors, ReportFileLineAndReason) {
  const BadInput cases[] = {
      {"unclosed brace",
       "import \"oaidl.idl\";\n[object, uuid(11111111-2222-3333-4444-555555555555)] interface IThing : IDispatch {\n"
       "  [id(1)] HRESULT Go();\n",
       2, "unclosed '{' of interface 'IThing'"},
      {"unknown method attribute",
       InInterface("[id(1)] HRESULT A();\n[propgett, id(2)] HRESULT B([out, retval] long *p);\n"), 4,
       "unknown attribute 'propgett'"},
      {"unknown parameter attribute", InInterface("[id(1)] HRESULT A([inn] long x);\n"), 3, "unknown attribute 'inn'"},
      {"duplicate id for the same kind",
       InInterface("[propget, id(1)] HRESULT A([out, retval] long *p);\n[propput, id(1)] HRESULT A([in] long v);\n"
                   "[propget, id(1)] HRESULT B([out, retval] long *p);\n"),
       5, "id(1) is already used"},
      {"undefined type", InInterface("[id(1)] HRESULT A([in] eMissing x);\n"), 3, "undefined type 'eMissing'"},
      {"retval without out", InInterface("[id(1)] HRESULT A([retval] long *p);\n"), 3, "must also be out"},
      {"attribute given twice", InInterface("[id(1), id(2)] HRESULT A();\n"), 3, "given twice"},
      {"unterminated string", InInterface("[id(1), helpstring(\"oops)] HRESULT A();\n"), 3, "unterminated string"},
      {"missing semicolon", InInterface("[id(1)] HRESULT A()\n[id(2)] HRESULT B();\n"), 4, "expected ';'"},
      {"unknown interface attribute",
       "[object, uuid(11111111-2222-3333-4444-555555555555), duall]\ninterface I : IDispatch {};\n", 1,
       "unknown attribute 'duall'"},
      {"interface without uuid", "import \"x.idl\";\n[object] interface I : IDispatch {};\n", 2, "has no uuid"},
      {"coclass of an undefined interface",
       "[uuid(11111111-2222-3333-4444-555555555555)] library L {\n"
       "  [uuid(11111111-2222-3333-4444-555555555556)] coclass C {\n    [default] interface IMissing;\n  };\n};\n",
       3, "undefined interface 'IMissing'"},
      {"enumeration value out of range", "typedef enum { A = 4294967295 } E;\n", 1, "does not fit 32 bits"},
  };
  for (const BadInput& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      // The second argument is just the name that positions and messages carry; nothing is read
      // from disk.
      idl::ParseIdl(c.text, "bad.idl");
      // This records a failure without leaving the loop, so the remaining cases still run.
      ADD_FAILURE() << "parsed without an error";
    } catch (const idl::IdlError& error) {
      EXPECT_EQ(error.position().file, "bad.idl");
      EXPECT_EQ(error.position().line, c.line) << error.what();
      EXPECT_GT(error.position().column, 0);
      EXPECT_NE(error.message().find(c.message_part), std::string::npos) << error.what();
      // With a start position of 0, rfind can match only at the beginning, which makes this a
      // prefix test, for example for "bad.idl:3:".
      EXPECT_EQ(std::string(error.what()).rfind("bad.idl:" + std::to_string(c.line) + ":", 0), 0u) << error.what();
    }
  }
}

TEST(IdlErrors, UnreadableFileIsAnError) {
  // A file that cannot be read surfaces as the same exception type as a syntax error, so callers
  // need one handler.
  EXPECT_THROW(idl::ParseIdlFile("/nonexistent/dir/none.idl"), idl::IdlError);
}

}  // namespace
