// Lists of files the shell's way: keys before the files (as xargs appends them), lists of
// names from a file or standard input, "--" before names that begin with '-', and short
// options bundled.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "host/host_run.h"
#include "mp3gen.h"

namespace {
class VellumFileLists : public ::testing::Test {
 protected:
  void SetUp() override {
    HostRun registered = RunVellum({"register", "--user"});
    ASSERT_EQ(registered.status, 0) << registered.err;
    dir_ = FreshDirectory("lists");
  }
  // A file with an ID3v2.3 tag holding one title.
  std::string Tagged(const std::string& name) const {
    mp3gen::Tag tag(3);
    tag.add(mp3gen::textFrame("TIT2", "Old")).padding(64);
    const std::string path = dir_ + "/" + name;
    mp3gen::writeFile(path, mp3gen::assembleFile({tag.build(), mp3gen::mpegFrames(3), {}, {}}));
    return path;
  }
  static std::string Title(const std::string& path) { return RunVellum({"call", path, "--", "Title"}).out; }
  // Runs a shell pipeline in the test's folder; its exit status.
  int Shell(const std::string& command) const {
    return std::system(("cd '" + dir_ + "' && " + command + " > out.txt 2>&1").c_str());
  }
  std::string ShellOutput() const { return ReadText(dir_ + "/out.txt"); }
  std::string dir_;
};

TEST_F(VellumFileLists, KeysMayComeBeforeTheFilesAsXargsAppendsThem) {
  const std::string a = Tagged("a.mp3"), b = Tagged("b b.mp3");
  Tagged("c.mp3");
  ASSERT_EQ(Shell("find . -name '*.mp3' -print0 | sort -z | xargs -0 '" VELLUM_PATH "' set -q Album=X Title=New"), 0)
      << ShellOutput();
  for (const char* name : {"a.mp3", "b b.mp3", "c.mp3"}) {
    EXPECT_EQ(Title(dir_ + "/" + name), "New\n") << name;
    EXPECT_EQ(RunVellum({"call", dir_ + "/" + name, "Album"}).out, "X\n") << name;
  }
  // Keys first with "--", so a name may begin with '-'.
  const std::string dash = Tagged("-dash.mp3");
  HostRun run = RunVellum({"set", "Title=Dashed", "--", dash, a});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Title(dash), "Dashed\n");
  EXPECT_EQ(Title(a), "Dashed\n");
  // Files first, as before.
  run = RunVellum({"set", b, "--", "Title=Again"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Title(b), "Again\n");
}

TEST_F(VellumFileLists, FilesFromAListOrStandardInput) {
  const std::string a = Tagged("a.mp3"), b = Tagged("line\nbreak.mp3"), c = Tagged("c.mp3");
  {
    std::ofstream list(dir_ + "/list.txt");
    list << a << "\r\n" << c << "\n\n";
  }
  HostRun run = RunVellum({"set", "--files-from=" + dir_ + "/list.txt", "Title=Listed"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Title(a), "Listed\n");
  EXPECT_EQ(Title(c), "Listed\n");
  EXPECT_EQ(Title(b), "Old\n");
  // NUL-separated names from standard input carry any byte but NUL.
  ASSERT_EQ(Shell("printf 'line\\nbreak.mp3\\0c.mp3\\0' | '" VELLUM_PATH "' set --files-from - --null Title=Nul"), 0)
      << ShellOutput();
  EXPECT_EQ(Title(b), "Nul\n");
  EXPECT_EQ(Title(c), "Nul\n");
  // With --files-from the operands of call are expressions, and show takes both.
  ASSERT_EQ(Shell("printf 'a.mp3\\n' | '" VELLUM_PATH "' call --files-from=- Title"), 0) << ShellOutput();
  EXPECT_EQ(ShellOutput(), "Listed\n");
  ASSERT_EQ(Shell("printf 'a.mp3\\n' | '" VELLUM_PATH "' show -q --json --files-from=- c.mp3"), 0) << ShellOutput();
  EXPECT_TRUE(Contains(ShellOutput(), "{\"file\":\"c.mp3\"")) << ShellOutput();
  EXPECT_TRUE(Contains(ShellOutput(), "{\"file\":\"a.mp3\"")) << ShellOutput();
  // A list that cannot be read is a usage error and changes nothing.
  run = RunVellum({"set", "--files-from=" + dir_ + "/none.txt", "Title=Never"});
  EXPECT_EQ(run.status, 2);
  EXPECT_TRUE(Contains(run.err, "none.txt")) << run.err;
  EXPECT_EQ(RunVellum({"show", "--files-from"}).status, 2);
}

TEST_F(VellumFileLists, ShortOptionsMayBeBundled) {
  std::filesystem::create_directories(dir_ + "/music");
  Tagged("music/one.mp3");
  struct Case {
    std::vector<std::string> arguments;
    int status;
  } cases[] = {
      {{"show", "-rq", dir_ + "/music"}, 0},
      {{"show", "-qr", dir_ + "/music"}, 0},
      {{"call", "-rq", dir_ + "/music", "--", "Title"}, 0},
      {{"set", "-q", "-r", "Album=Q", dir_ + "/music"}, 0},
      {{"save-v1", "-rq", dir_ + "/music"}, 0},
      {{"show", "-rx", dir_ + "/music"}, 2},
      {{"show", "-n", dir_ + "/music"}, 2},
  };
  for (const Case& c : cases) {
    HostRun run = RunVellum(c.arguments);
    EXPECT_EQ(run.status, c.status) << c.arguments[0] << " " << c.arguments[1] << ": " << run.err;
  }
  HostRun help = RunVellum({"show", "-qh"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("usage:\nvellum show", 0), 0u) << help.out;
}
}  // namespace
