/*
 * Produces MP3 fixtures by running command-line encoders and taggers through the shell, so that
 * the tags read are not of this program's making. A writer first puts its inputs, raw silence or a
 * small picture, into the work directory, then runs its commands joined by &&, so the first
 * failure stops the rest and comes back as false. The work files have fixed names, so a later call
 * with the same directory overwrites them.
 */
#include "objects/independent_writers.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {
// Every argument is quoted: the paths come from temporary directories.
std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// The output is discarded, so the exit status is all a caller learns; a program that is not
// installed makes the shell exit non-zero and counts as a failure.
bool Run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// Silent MPEG frames, the audio the fixture writers tag.
[[maybe_unused]] void WriteSilence(const std::string& path) {
  // Each frame is 4 header bytes and 413 zeros, 417 in all. Only the TagLib writer calls this, so
  // builds without it need the maybe_unused.
  std::ofstream out(path, std::ios::binary);
  const char frame[4] = {'\xFF', '\xFB', '\x90', '\x00'};
  for (int i = 0; i < 10; ++i) {
    out.write(frame, sizeof frame);
    out << std::string(413, '\0');
  }
}
}  // namespace

bool FfmpegAvailable() { return Run("ffmpeg -version"); }
bool LameAvailable() { return Run("lame --version"); }
// eyeD3 only tags, so its fixture also needs lame for the audio and ffmpeg for the picture.
bool EyeD3Available() { return Run("eyeD3 --version") && LameAvailable() && FfmpegAvailable(); }

bool PngPicture(const std::string& path) {
  return Run("ffmpeg -v error -y -f lavfi -i color=c=red:s=8x8 -frames:v 1 " + Quoted(path));
}

bool FfmpegTaggedFile(const std::string& path, const std::string& workDirectory, int version, bool id3v1) {
  std::string picture = workDirectory + "/cover.png";
  // Input 0 is the generated silence and input 1 the picture, which is copied rather than encoded
  // again. The s:v metadata belongs to the picture stream, the rest to the file.
  return PngPicture(picture) &&
         Run("ffmpeg -v error -y -f lavfi -t 0.2 -i anullsrc=r=44100:cl=mono -i " + Quoted(picture) +
             " -map 0:a -map 1:v -c:a libmp3lame -c:v copy -write_id3v1 " + (id3v1 ? "1" : "0") + " -id3v2_version " +
             std::to_string(version) +
             " -metadata title=Old -metadata artist=Band -metadata comment=Note -metadata date=1999"
             " -metadata:s:v title=cover -metadata:s:v 'comment=Cover (front)' " +
             Quoted(path));
}

bool LameTaggedFile(const std::string& path, const std::string& workDirectory) {
  std::string silence = workDirectory + "/silence.raw";
  {
    // The inner block closes the stream, so the samples are on disk before lame opens the file.
    std::ofstream out(silence, std::ios::binary);
    out << std::string(35280, '\0');  // 0.4 s of 16-bit mono at 44.1 kHz
  }
  // Raw samples have no header, so the rate, width and mono mode must be given here and match the
  // data above.
  return Run(
      "lame --quiet -r -s 44.1 --bitwidth 16 -m m --tt Title --ta Artist --tn 5/12 --tc Comment"
      " --ty 1999 --tg Jazz --id3v2-only " +
      Quoted(silence) + " " + Quoted(path));
}

bool EyeD3TaggedFile(const std::string& path, const std::string& workDirectory) {
  std::string silence = workDirectory + "/silence.raw";
  std::string picture = workDirectory + "/front.png";
  {
    std::ofstream out(silence, std::ios::binary);
    out << std::string(35280, '\0');
  }
  // The order matters: lame creates the untagged file and ffmpeg the picture, and eyeD3 then tags
  // that file in place.
  return Run("lame --quiet -r -s 44.1 --bitwidth 16 -m m " + Quoted(silence) + " " + Quoted(path)) &&
         Run("ffmpeg -v error -y -f lavfi -i color=c=blue:s=8x8 -frames:v 1 " + Quoted(picture)) &&
         Run("eyeD3 --no-color --title 'Ëye' --artist Band --album Record --recording-date 2003-04-05"
             " --comment Said --track 2 --track-total 9 --add-image " +
             Quoted(picture + ":FRONT_COVER:front") + " " + Quoted(path));
}

bool TagLibAvailable() {
#ifdef QUENBROOK_TAGLIB_WRITER
  return true;
#else
  return false;
#endif
}

bool TagLibUnicodeFile(const std::string& path, const std::string& workDirectory, int version) {
#ifdef QUENBROOK_TAGLIB_WRITER
  const std::string picture = workDirectory + "/picture.png";
  WriteSilence(path);
  return PngPicture(picture) && Run(Quoted(QUENBROOK_TAGLIB_WRITER) + " " + Quoted(path) + " " +
                                    std::to_string(version) + " " + Quoted(picture));
#else
  return false;
#endif
}

bool MutagenUnicodeFile(const std::string& path, const std::string& workDirectory, int version) {
  const std::string picture = workDirectory + "/picture.png";
  // The script is looked up beside this source file, so the source tree must still be there when
  // the tests run.
  const std::string script = (std::filesystem::path(__FILE__).parent_path() / "mutagen_unicode_frames.py").string();
  return PngPicture(picture) && Run("/usr/bin/python3 " + Quoted(script) + " " + Quoted(path) + " " +
                                    std::to_string(version) + " " + Quoted(picture));
}
