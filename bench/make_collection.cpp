// Writes a collection of generated MP3 files for the collection benchmark:
//   make_collection DIR COUNT [AUDIO_FRAMES]
// DIR/0000.mp3 ... with the benchmarks' tags (bench/bench_files.h) and about 40 KB of audio.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "bench/bench_files.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: make_collection DIR COUNT [AUDIO_FRAMES]\n");
    return 2;
  }
  const std::string dir = argv[1];
  const int count = std::atoi(argv[2]);
  const mp3gen::Bytes audio = mp3gen::mpegFrames(argc > 3 ? std::atoi(argv[3]) : 100);
  std::filesystem::create_directories(dir);
  std::mt19937 random(1234);
  for (int i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/%04d.mp3", i);
    if (!mp3gen::writeFile(dir + name, BenchFile(i, random, audio))) {
      std::perror((dir + name).c_str());
      return 1;
    }
  }
  return 0;
}
