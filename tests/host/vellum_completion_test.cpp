// The bash completion of vellum (host/vellum/vellum.bash): commands, options, the keys of
// set and the frame IDs, in step with what vellum frames lists.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>

#include "host/host_run.h"

namespace {
const std::string kScript = QUENBROOK_SOURCE_DIR "/host/vellum/vellum.bash";

// The completions bash offers for the words (the last one being completed).
std::string Completions(const std::string& words) {
  const std::string command =
      "bash -c 'source \"" + kScript + "\"; COMP_WORDS=(" + words +
      "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _vellum; printf \"%s\\n\" \"${COMPREPLY[@]}\"'";
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

TEST(VellumCompletion, CompletesCommandsOptionsKeysAndFrameIds) {
  struct Case {
    const char* words;
    const char* offered;
  } cases[] = {
      {"vellum fr", "from-name\nframes\n"},
      {"vellum show --js", "--json\n"},
      {"vellum set -n --no", "--no-v1\n"},
      {"vellum set AlbumA", "AlbumArtist=\nAlbumArtistSort=\n"},
      {"vellum set TPE", "TPE1=\nTPE2=\nTPE3=\nTPE4=\n"},
      {"vellum set --delete=COMM,PR", "--delete=COMM,PRIV\n"},
      {"vellum strip --v", "--v1\n--v2\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(Completions(c.words), c.offered) << c.words;
}

TEST(VellumCompletion, KnowsEveryFrameIdAndKeyVellumFramesLists) {
  ASSERT_EQ(RunVellum({"register", "--user"}).status, 0);
  HostRun frames = RunVellum({"frames"});
  ASSERT_EQ(frames.status, 0) << frames.err;
  // The words of the script: its lists are words between spaces, quotes and line ends.
  std::set<std::string> words;
  {
    std::string script = ReadText(kScript);
    for (char& c : script)
      if (c == '"' || c == '\n') c = ' ';
    std::istringstream in(script);
    for (std::string word; in >> word;) words.insert(word);
  }
  std::istringstream lines(frames.out);
  std::string line;
  std::getline(lines, line);  // the heading
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string id, constant, key;
    fields >> id >> constant >> key;
    if (constant != "-") {
      EXPECT_EQ(words.count(id), 1u) << id;
    }
    if (key == "-" || key == id) continue;
    const std::string name = key.substr(0, key.find_first_of(":["));
    EXPECT_TRUE(words.count(name + "=") || words.count(name + ":")) << key;
  }
}
}  // namespace
