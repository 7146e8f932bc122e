// The tag reader over damaged input: every truncation and a few hundred seeded random
// byte changes must read without touching memory outside the input (ASan checks).
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "mp3gen.h"
#include "id3/tag_reader.h"

using namespace mp3gen;

namespace {

// One tag for each of versions 2.2, 2.3 and 2.4, which together use the optional parts that move
// the reader's offsets: extended headers, a footer, both kinds of unsynchronisation, and the extra
// bytes of compressed, encrypted and grouped frames.
std::vector<Bytes> seeds() {
  return {
      Tag(2)
          .add(textFrame("TT2", "two", Encoding::Utf16))
          .add(commentFrame(Encoding::Latin1, "eng", "d", "c", {}, "COM"))
          .padding(8)
          .build(),
      Tag(3)
          .unsynchronise()
          .extendedHeader(true)
          .add(textFrame("TIT2", "ÿÿ title"))
          .add(textFrame("TPE1", std::string(200, 'x')).compressed())
          .add(textFrame("TALB", "enc").encrypted().grouped(3))
          .add(pictureFrame("image/png", 3, "", {0xFF, 0xD8, 0xFF, 0xE1}))
          .padding(16)
          .build(),
      Tag(4)
          .extendedHeader(true)
          .add(textFrame("TIT2", "four", Encoding::Utf8).unsynchronised())
          .add(textFrame("TPE1", std::string(64, 'y'), Encoding::Utf16BE).compressed().grouped(1))
          .add(popularimeterFrame("p@q.example", 5, 9).dataLength())
          .footer()
          .build(),
  };
}

// Reads from a heap block of exactly `size` bytes, so any overread is caught.
tagreader::TagReport readExact(const uint8_t* data, size_t size) {
  // A vector may own more memory than its size, which would hide an overread, hence the copy. An
  // empty input gets a one-byte block but is still passed with size 0.
  std::unique_ptr<uint8_t[]> copy(new uint8_t[size == 0 ? 1 : size]);
  std::copy(data, data + size, copy.get());
  return tagreader::readTag(copy.get(), size);
}

// Checks what was actually read, not what was declared: a damaged frame may claim a body that runs
// past the input, but its header must lie wholly inside.
void expectWithinInput(const tagreader::TagReport& report, size_t size) {
  EXPECT_LE(report.bytesPresent, size);
  for (const auto& frame : report.frames) EXPECT_LE(frame.fileOffset + frame.headerSize, size);
}

TEST(TagReaderRobustness, EveryTruncationReads) {
  for (const Bytes& seed : seeds()) {
    const Bytes file = assembleFile({seed, mpegFrames(1), {}, {}});
    // Starts with no bytes and ends with the whole file, so cuts fall inside headers, size fields,
    // frame bodies and the audio.
    for (size_t n = 0; n <= file.size(); ++n) {
      const auto report = readExact(file.data(), n);
      expectWithinInput(report, n);
      // Three bytes hold the "ID3" marker, enough for a tag to count as present even without the
      // rest of its header.
      if (n >= 3) {
        EXPECT_TRUE(report.present);
      }
      // At n equal to the seed's size the tag is complete and the cut falls in the audio, so the
      // anomaly is required strictly below it.
      if (n >= 3 && n < seed.size()) {
        EXPECT_TRUE(report.has(tagreader::Anomaly::TagRunsPastEndOfFile)) << n;
      }
    }
  }
}

TEST(TagReaderRobustness, RandomByteChangesRead) {
  // A fixed seed gives the same sequence on each run, so a failing round can be repeated.
  std::mt19937 random(20240611);
  const std::vector<Bytes> bases = seeds();
  for (int round = 0; round < 600; ++round) {
    // Works on a copy, so damage doesn't pile up from round to round.
    Bytes bytes = bases[round % bases.size()];
    // One to eight changes; positions may repeat.
    const int changes = 1 + static_cast<int>(random() % 8);
    for (int i = 0; i < changes; ++i) {
      const size_t at = random() % bytes.size();
      // Favour the bytes that steer the reader: header, sizes and flags.
      bytes[at] = (random() % 4 == 0) ? 0xFF : static_cast<uint8_t>(random());
    }
    // Cuts about a third of the inputs to a random shorter length, which can be 0. It has to
    // follow the changes, which take a remainder by the size.
    if (random() % 3 == 0) bytes.resize(random() % bytes.size());
    // Whether a tag is present is left open, since a change may have hit the marker itself.
    const auto report = readExact(bytes.data(), bytes.size());
    expectWithinInput(report, bytes.size());
  }
}

}  // namespace
