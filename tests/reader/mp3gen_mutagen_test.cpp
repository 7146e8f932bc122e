// The generator's files, read back by mutagen: proof that they follow the formats.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "mp3gen.h"
#include "support/temp_dir.h"

using namespace mp3gen;

namespace {

// The status stays -1 when the command could not be started or did not exit normally, which keeps
// those cases apart from the script's own exit codes.
struct MutagenRun {
  int status = -1;
  std::string output;
};

// Prefers the system's interpreter over whichever python3 comes first on the PATH.
std::string python() { return std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3"; }

// Finds the script beside this source file through __FILE__, so the source tree must be present
// where the test runs. Error output is merged into the captured text, which lets a Python
// traceback show up in the failure message.
MutagenRun runMutagen(const std::string& file) {
  const auto script = std::filesystem::path(__FILE__).parent_path() / "mutagen_check.py";
  const std::string command = python() + " '" + script.string() + "' '" + file + "' 2>&1";
  MutagenRun run;
  // The smart pointer closes the pipe if an append throws. On the normal path it is released to
  // the explicit pclose below, which is the one that yields the exit status; closing twice would
  // be an error.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), &pclose);
  if (!pipe) return run;
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0) run.output.append(buffer, got);
  // Comes after reading to the end of the output, so the child isn't left blocked on a full pipe
  // while this process waits for it.
  const int raw = pclose(pipe.release());
  // pclose returns a wait status, and the exit code in it has meaning only if the process exited
  // by itself.
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return run;
}

// Puts MPEG frames after the tag so that mutagen finds an audio stream and accepts the file as an
// MP3. The two empty parts are the lyrics and the ID3v1 record.
Bytes withAudio(const Bytes& tag) { return assembleFile({tag, mpegFrames(8), {}, {}}); }

// The bytes come from a function so that a file is built when its test runs, not while the static
// table is set up.
struct MutagenCase {
  const char* name;
  std::function<Bytes()> build;
  std::vector<std::string> expected;  // lines mutagen must print
};
// Found by googletest through the argument's type; it shows the case name in place of a dump of
// the struct's bytes.
void PrintTo(const MutagenCase& c, std::ostream* os) { *os << c.name; }

// Long and repetitive, so that compression really shrinks it. It must stay above the table, whose
// expected lines copy it during static initialisation.
const std::string kLongText(400, 'q');

const MutagenCase kCases[] = {
    {"V23Latin1AndUtf16BothBoms",
     [] {
       // The snowman and the dash don't exist in Latin-1, so a reader that ignored the encoding
       // byte or the byte order mark would show different text.
       return withAudio(Tag(3)
                            .add(textFrame("TIT2", "Plain title"))
                            .add(textFrame("TPE1", "Grüße ☃", Encoding::Utf16, Bom::LittleEndian))
                            .add(textFrame("TALB", "Ça va — ok", Encoding::Utf16, Bom::BigEndian))
                            .padding(64)
                            .build());
     },
     {"version=2.3", "TIT2=Plain title", "TPE1=Grüße ☃", "TALB=Ça va — ok", "mpeg=128000/44100"}},
    {"V24Utf16BEAndUtf8",
     [] {
       // These two encodings were added in version 2.4; the musical note also needs a surrogate
       // pair in UTF-16 and four bytes in UTF-8.
       return withAudio(Tag(4)
                            .add(textFrame("TIT2", "Zürich ☃", Encoding::Utf16BE))
                            .add(textFrame("TPE1", "日本語 🎵", Encoding::Utf8))
                            .build());
     },
     {"version=2.4", "TIT2=Zürich ☃", "TPE1=日本語 🎵"}},
    {"V23CompressedFrame",
     [] { return withAudio(Tag(3).add(textFrame("TIT2", kLongText).compressed()).build()); },
     {"TIT2=" + kLongText}},
    {"V24CompressedFrame",
     [] { return withAudio(Tag(4).add(textFrame("TIT2", kLongText, Encoding::Utf8).compressed()).build()); },
     {"TIT2=" + kLongText}},
    {"V23UnsynchronisedTag",
     [] {
       // In Latin-1 ÿ is the byte FF, which unsynchronisation follows with a zero where it could
       // look like an MPEG sync. The picture's five bytes must come back as five, and the frame
       // after it shows that the reader is still aligned.
       return withAudio(Tag(3)
                            .unsynchronise()
                            .add(textFrame("TIT2", "ÿàÿ"))
                            .add(pictureFrame("image/jpeg", 3, "cover", {0xFF, 0xD8, 0xFF, 0xE0, 0xFF}))
                            .add(textFrame("TPE1", "after ÿ"))
                            .build());
     },
     {"TIT2=ÿàÿ", "APIC:image/jpeg:3:cover=5", "TPE1=after ÿ"}},
    {"V24UnsynchronisedTag",
     [] {
       // In version 2.4 the scheme works frame by frame. The UTF-16 frame needs it for its byte
       // order mark as well, since the mark contains FF.
       return withAudio(
           Tag(4).unsynchronise().add(textFrame("TIT2", "ÿÿ ÿ")).add(textFrame("TPE1", "ÿ", Encoding::Utf16)).build());
     },
     {"TIT2=ÿÿ ÿ", "TPE1=ÿ"}},
    {"SpecialFrames",
     [] {
       return withAudio(Tag(3)
                            .add(commentFrame(Encoding::Utf16, "eng", "note", "Grüße", Bom::BigEndian))
                            .add(userTextFrame(Encoding::Latin1, "MOOD", "calm"))
                            .add(popularimeterFrame("a@b.example", 196, 12))
                            .add(playCounterFrame(42))
                            .build());
     },
     {"COMM:note:eng=Grüße", "TXXX:MOOD=calm", "POPM:a@b.example=196/12", "PCNT=42"}},
    {"V23ExtendedHeader",
     [] { return withAudio(Tag(3).extendedHeader(true).add(textFrame("TIT2", "ext three")).padding(20).build()); },
     {"TIT2=ext three"}},
    {"V24ExtendedHeader",
     [] { return withAudio(Tag(4).extendedHeader(true).add(textFrame("TIT2", "ext four")).padding(20).build()); },
     {"TIT2=ext four"}},
    {"V22Tag",
     [] {
       // Version 2.2 has three-letter frame ids; mutagen reports them under their four-letter
       // successors, hence TIT2 and TPE1 in the expected lines.
       return withAudio(Tag(2).add(textFrame("TT2", "Old", Encoding::Utf16)).add(textFrame("TP1", "Timer")).build());
     },
     {"version=2.2", "TIT2=Old", "TPE1=Timer"}},
    {"Sample",
     [] { return sampleFile(); },
     {"version=2.3", "TIT2=Harbour Lights", "TCON=(17)", "TRCK=3/12", "COMM::eng=Recorded live at the pier – take two",
      "mpeg=128000/44100"}},
};

class MutagenReadsGenerator : public testing::TestWithParam<MutagenCase> {};

// Runs one case from generated bytes to mutagen's printed view. Exit code 3 is how the script says
// that mutagen can't be imported, so it is tested before the check for 0 and skips the test
// instead of failing it.
TEST_P(MutagenReadsGenerator, SeesWhatWasWritten) {
  const MutagenCase& c = GetParam();
  TempDir dir;
  const std::string file = dir.File("case.mp3");
  ASSERT_TRUE(writeFile(file, c.build()));
  const MutagenRun run = runMutagen(file);
  if (run.status == 3) GTEST_SKIP() << "mutagen is not installed";
  ASSERT_EQ(run.status, 0) << run.output;
  // The added newline makes the end of the value count: an expected "TIT2=Old" does not match a
  // printed "TIT2=Older".
  for (const std::string& line : c.expected)
    EXPECT_NE(run.output.find(line + "\n"), std::string::npos) << "missing: " << line << "\nmutagen said:\n"
                                                               << run.output;
}

// The case names become parts of the test names, so they must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Cases, MutagenReadsGenerator, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<MutagenCase>& info) { return std::string(info.param.name); });

// Walks the generated audio frame by frame, using the generator's own lengths, and must land
// exactly on the end of the buffer.
TEST(MpegFrames, HeadersLengthsAndPayloadPattern) {
  // The 5 selects the payload pattern and must match the last argument of mpegPayloadByte below.
  const Bytes audio = mpegFrames(30, 5);
  size_t offset = 0, padded = 0;
  for (int i = 0; i < 30; ++i) {
    // At 128 kbit/s and 44.1 kHz a frame averages 144 * 128000 / 44100 = 417.96 bytes, so lengths
    // alternate between 417 and 418.
    const size_t length = mpegFrameLength(i);
    ASSERT_TRUE(length == 417 || length == 418);
    // Stops the test before the reads below could leave the buffer.
    ASSERT_LE(offset + length, audio.size());
    EXPECT_EQ(audio[offset], 0xFF);
    EXPECT_EQ(audio[offset + 1], 0xFB);
    // The padding bit, value 2 in this byte, announces the extra byte of a 418-byte frame; a
    // decoder relies on it to find the next header.
    EXPECT_EQ(audio[offset + 2], length == 418 ? 0x92 : 0x90);
    EXPECT_EQ(audio[offset + length - 1], mpegPayloadByte(i, length - 1, 5));
    padded += length == 418;
    offset += length;
  }
  EXPECT_EQ(offset, audio.size());
  // About 0.96 of 30 frames, 28 or 29, should be padded; the looser bound leaves room for
  // rounding.
  EXPECT_GT(padded, 25u);  // 417.96 bytes on average
}

}  // namespace
