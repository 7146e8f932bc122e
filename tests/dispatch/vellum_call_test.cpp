// `vellum call`: expression lines on a sample file, their output or their error.
#include "dispatch/dispatch_support.h"
#include "support/program_run.h"

namespace dispatch_test {
namespace {

using HostRun = ProgramRun;

// Runs the built program as a process of its own and judges it by exit status, stdout and stderr.
class VellumCallTest : public DispatchTest {
 protected:
  // The server registered for the user in the test's temporary store, type library included.
  void SetUp() override {
    // The base goes first, since the registration has to land in the store that belongs to this
    // test.
    DispatchTest::SetUp();
    HostRun registered = Vellum({"register", "--user"});
    ASSERT_EQ(registered.status, 0) << registered.err << registered.out;
  }
  HostRun Vellum(const std::vector<std::string>& args) { return RunProgram(QUENBROOK_VELLUM_PATH, args, dir_.Path()); }
};

TEST_F(VellumCallTest, LinesAndWhatTheyPrint) {
  // Status 0 is success, 1 an expression that was understood but failed, and 2 a line that could
  // not be parsed. An assignment prints nothing, so cases that assign often end with a read.
  struct Case {
    // The expressions of one case run in order in one process on one tag, so each sees what the
    // earlier ones did. FindFrame(ID3_COMPOSER, ) leaves out its second argument and adds a frame,
    // and Count then prints 9 instead of 8; with False the same search prints Nothing. Popularity
    // shows two kinds of refusal: 70000 fails without the server being named, while 300 gets the
    // server's own message about 0 to 255.
    std::vector<std::string> exprs;
    int status;
    std::string out;  // stdout exactly
    std::string err;  // a part of stderr
  } cases[] = {
      {{"Title"}, 0, "Song\n", ""},
      {{"title"}, 0, "Song\n", ""},
      {{"Title = \"New \"\"one\"\"\"", "Title"}, 0, "New \"one\"\n", ""},
      {{"Count"}, 0, "8\n", ""},
      {{"Item(0).Field(ID3_FIELD_TEXT).Text(1)"}, 0, "Song\n", ""},
      {{"Item(0)"}, 0, "IVellumFrame2\n", ""},
      {{"Item(0).TextID"}, 0, "TIT2\n", ""},
      {{"Linked"}, 0, "True\n", ""},
      {{"TagVersion"}, 0, "3\n", ""},
      {{"DeferSaves = True", "Title = \"Batch\"", "DeferSaves"}, 0, "True\n", ""},
      {{"TagVersion = 5"},
       1,
       "",
       "'TagVersion' failed (0x80070057): Quenbrook.VellumTag.1: The value was refused: an ID3v2 version other than 3 "
       "or 4"},
      {{"Item(0).Field(ID3_FIELD_TEXT)"}, 0, "IVellumField\n", ""},
      {{"FindFrame(ID3_TITLE).ID"}, 0, "47\n", ""},
      {{"FindFrame(ID3_COMPOSER, )", "Count"}, 0, "9\n", ""},
      {{"FindFrame(ID3_COMPOSER, False)"}, 0, "Nothing\n", ""},
      {{"HasV2Tag"}, 0, "True\n", ""},
      {{"Track = 2.5", "Track"}, 0, "2\n", ""},
      {{"PlayCount(\"a@b.c\") = 5", "SaveV2Tag"}, 0, "", ""},
      {{"PlayCount(\"a@b.c\")"}, 0, "7\n", ""},
      {{"FindFrame(ID3_PICTURE).Field(ID3_FIELD_DATA).Binary"}, 0, "01 02 03 04\n", ""},
      {{"each ID"}, 0, "47\n61\n29\n80\n68\n18\n19\n2\n", ""},
      {{"each Field(ID3_FIELD_TEXT).NumTextItems"}, 1, "", "'Field' gave no object"},
      {{"Bogus"}, 1, "", "unknown member 'Bogus'"},
      {{"Item(0, 1)"}, 1, "", "'Item': wrong number of arguments"},
      {{"Item()"}, 1, "", "'Item': wrong number of arguments"},
      {{"FindFrameString(ID3_TITLE, \"x\", \"Song\")"}, 1, "", "'FindFrameString': argument 2 has the wrong type"},
      {{"Popularity(\"a@b.c\") = 70000"}, 1, "", "the value assigned is out of range"},
      {{"Popularity(\"a@b.c\") = 300"},
       1,
       "",
       "Quenbrook.VellumTag.1: The value was refused: a rating outside 0 to 255"},
      {{"Genre = 148"},
       1,
       "",
       "Quenbrook.VellumTag.1: The value was refused: a genre outside the name table (0 to 147)"},
      {{"Item(0).Field(ID3_FIELD_TEXTENC).Long = 7"},
       1,
       "",
       "Quenbrook.VellumField.1: The value was refused: a text encoding outside 0 to 3"},
      {{"Item(0).Field(ID3_FIELD_TEXT).Text(2) = \"Two\"", "Item(0).Field(ID3_FIELD_TEXT).Text(2)"}, 0, "Two\n", ""},
      {{"Count = 1"}, 1, "", "'Count' cannot be assigned"},
      {{"Item(0).Field(24)"},
       1,
       "",
       "'Field' failed (0x8000FFFF): Quenbrook.VellumFrame.1: An unexpected error has occurred"},
      {{"FindFrame(ID3_NOSUCH)"}, 1, "", "unknown name 'ID3_NOSUCH'"},
      {{"Item(0"}, 2, "", "expected ',' or ')'"},
      {{"Title = "}, 2, "", "expected a value"},
      {{"each Title = \"x\""}, 2, "", "no '=' after each"},
      {{"\"text\""}, 2, "", "expected a member name"},
  };
  for (const Case& c : cases) {
    // A fresh sample for each case keeps saves apart: one case saves a play count of 5, and the
    // next still reads the sample's 7.
    std::vector<std::string> args{"call", SampleFile()};
    args.insert(args.end(), c.exprs.begin(), c.exprs.end());
    HostRun run = Vellum(args);
    // Only the first expression labels a failure, even where a case has several.
    std::string line = c.exprs.front();
    EXPECT_EQ(run.status, c.status) << line << "\n" << run.err;
    EXPECT_EQ(run.out, c.out) << line;
    // An empty err is found in any text, so successful cases do not check stderr.
    EXPECT_NE(run.err.find(c.err), std::string::npos) << line << ": " << run.err;
  }
}

TEST_F(VellumCallTest, WhatOneCallSavesTheNextReads) {
  // The path is kept because both calls must open the same file.
  std::string file = SampleFile();
  HostRun put = Vellum({"call", file, "PlayCount(\"a@b.c\") = 5", "SaveV2Tag"});
  EXPECT_EQ(put.status, 0) << put.err;
  HostRun get = Vellum({"call", file, "PlayCount(\"a@b.c\")"});
  // The sample holds 7, so 5 can only have come from the file the first process saved.
  EXPECT_EQ(get.out, "5\n");
}

TEST_F(VellumCallTest, AnUnregisteredServerIsExplained) {
  // Undoes what SetUp registered; were this to fail, the call below would find a server and prove
  // nothing.
  ASSERT_EQ(Vellum({"unregister", "--user"}).status, 0);
  HostRun run = Vellum({"call", SampleFile(), "Title"});
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.err.find("Quenbrook is not registered"), std::string::npos) << run.err;
}

// Link answers S_OK for a missing file (it links as an empty tag); the host says it is
// missing instead of printing the empty tag's values.
TEST_F(VellumCallTest, AMissingFileIsReportedThoughItsLinkSucceeds) {
  HostRun run = Vellum({"call", dir_.File("missing.mp3"), "Title"});
  // An empty stdout matters as much as the status: a script reading the output must not take an
  // empty title for a real one.
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find(dir_.File("missing.mp3") + ": No such file or directory"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace dispatch_test
