// Writes the sample MP3 file used in the README and for manual checks.
#include <cstdio>

#include "mp3gen.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make-sample OUT.mp3\n");
    return 2;
  }
  if (!mp3gen::writeFile(argv[1], mp3gen::sampleFile())) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
