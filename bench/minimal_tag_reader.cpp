// The smallest program that reads a file's tag with the tag library: links it (ID3v2 only;
// the library's ID3v1 merge damages UTF-16 frames) and lists every frame's ID and name.
// The bench starts it once per file to compare vellum's one-file start-up with it.
#include <id3/tag.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: minimal_tag_reader FILE\n");
    return 2;
  }
  ID3_Tag tag;
  tag.Link(argv[1], ID3TT_ID3V2);
  ID3_Tag::Iterator* frames = tag.CreateIterator();
  while (const ID3_Frame* frame = frames->GetNext())
    std::printf("%d %s\n", static_cast<int>(frame->GetID()), frame->GetDescription());
  // Left to the process exit: the library's iterators have no virtual destructor.
  return 0;
}
