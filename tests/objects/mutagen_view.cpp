/*
 * Starts the system's Python through the shell to have mutagen read or write a file's ID3 tag, and
 * hands back what the process prints. Run gathers that output, and a command's error stream is
 * merged into it, so a Python traceback arrives as the returned text instead of an exception. The
 * functions that answer bool for a write therefore take empty output as success. Longer programs
 * are scripts beside this source file, short ones are passed with -c.
 */
#include "objects/mutagen_view.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {
// The exit status is not passed on, so callers judge a command by its text alone.
std::string Run(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  // Pieces are appended by the count read, so the buffer needs no terminator: 1300 bytes can
  // arrive as 512, 512 and 276.
  char buffer[512];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  pclose(pipe);
  return out;
}

// A newline ends a line and does not begin another: "a\nb\n" gives two lines, "a\n\nb" three with
// an empty one between, and empty output none.
std::vector<std::string> Lines(const std::string& output) {
  std::vector<std::string> lines;
  for (size_t start = 0, end; start < output.size(); start = end + 1) {
    end = output.find('\n', start);
    // Without this an unterminated last line would leave end at npos, end + 1 would wrap to 0 and
    // the loop would start over.
    if (end == std::string::npos) end = output.size();
    lines.push_back(output.substr(start, end - start));
  }
  return lines;
}
}  // namespace

bool MutagenAvailable() { return std::system("/usr/bin/python3 -c 'import mutagen' 2>/dev/null") == 0; }

// The path and ID travel as arguments, never as part of the program text.
static std::string RunScript(const std::string& path, const std::string& frameId, const char* mode) {
  // __FILE__ is the path given to the compiler, so a relative one resolves only from the matching
  // working directory.
  std::string script = (std::filesystem::path(__FILE__).parent_path() / "mutagen_text.py").string();
  return Run("/usr/bin/python3 '" + script + "' '" + path + "' '" + frameId + "' " + mode + " 2>&1");
}

std::string MutagenText(const std::string& path, const std::string& frameId) {
  if (!MutagenAvailable()) return "<no mutagen>";
  return RunScript(path, frameId, "text");
}

// Trailing newlines are cut so that tests can compare the result with a bare JSON literal.
std::string MutagenTexts(const std::string& path, const std::string& frameId) {
  std::string output = RunScript(path, frameId, "json");
  while (!output.empty() && output.back() == '\n') output.pop_back();
  return output;
}

std::string MutagenWriteCommonFrames(const std::string& path) {
  if (!MutagenAvailable()) return "<no mutagen>";
  std::string script = (std::filesystem::path(__FILE__).parent_path() / "mutagen_common_frames.py").string();
  std::string output = Run("/usr/bin/python3 '" + script + "' '" + path + "' 2>&1");
  while (!output.empty() && output.back() == '\n') output.pop_back();
  return output;
}

static std::string RunCommentScript(const std::string& path, const char* mode) {
  std::string script = (std::filesystem::path(__FILE__).parent_path() / "mutagen_comments.py").string();
  std::string output = Run("/usr/bin/python3 '" + script + "' '" + path + "' " + mode + " 2>&1");
  while (!output.empty() && output.back() == '\n') output.pop_back();
  return output;
}

bool MutagenWriteItunesComments(const std::string& path) { return RunCommentScript(path, "write").empty(); }

std::string MutagenComments(const std::string& path) { return RunCommentScript(path, "read"); }

// Mutagen translates to ID3v2.4 on loading, which is why a TYER year is found under TDRC. A
// missing frame gives the traceback's text.
std::string MutagenInterpreted(const std::string& path) {
  return Run(
      "/usr/bin/python3 -c 'import sys, mutagen.id3 as id3; t = id3.ID3(sys.argv[1], load_v1=False); "
      "print(\"title=%s year=%s genre=%s\" % (t[\"TIT2\"].text[0], t[\"TDRC\"].text[0].year, "
      "\",\".join(t[\"TCON\"].genres)), end=\"\")' '" +
      path + "' 2>&1");
}

// translate=False keeps ID3v2.3 frames under their own IDs. The unicode_escape step leaves plain
// ASCII without raw newlines, so a frame cannot spread over two entries of Lines.
std::vector<std::string> MutagenFrames(const std::string& path) {
  std::string output =
      Run("/usr/bin/python3 -c 'import sys, mutagen.id3 as id3; "
          "[print(repr(f).encode(\"unicode_escape\").decode()) for f in "
          "id3.ID3(sys.argv[1], load_v1=False, translate=False).values()]' '" +
          path + "' 2>&1");
  return Lines(output);
}

// Mutagen's keys can carry more than the ID, as in "COMM::eng", hence the cut to four characters;
// two comments give COMM twice.
std::string MutagenFrameIds(const std::string& path) {
  return Run(
      "/usr/bin/python3 -c 'import sys, mutagen.id3 as id3; "
      "print(\" \".join(sorted(k[:4] for k in id3.ID3(sys.argv[1]).keys())), end=\"\")' '" +
      path + "' 2>&1");
}

static std::string RunVersion24Script(const std::string& path, const char* mode) {
  std::string script = (std::filesystem::path(__FILE__).parent_path() / "mutagen_version24.py").string();
  return Run("/usr/bin/python3 '" + script + "' " + mode + " '" + path + "' 2>&1");
}

bool MutagenWriteVersion24(const std::string& path) { return RunVersion24Script(path, "write").empty(); }

std::vector<std::string> MutagenVersion24Frames(const std::string& path) {
  std::string output = RunVersion24Script(path, "read");
  return Lines(output);
}

// setall replaces all TIT2 frames with one.
bool MutagenSetTitle(const std::string& path, const std::string& title) {
  return Run("/usr/bin/python3 -c 'import sys, mutagen.id3 as id3; t = id3.ID3(sys.argv[1], load_v1=False); "
             "t.setall(\"TIT2\", [id3.TIT2(encoding=3, text=sys.argv[2])]); t.save(sys.argv[1], v2_version=3)' '" +
             path + "' '" + title + "' 2>&1")
      .empty();
}
