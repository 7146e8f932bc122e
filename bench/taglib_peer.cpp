/*
 * Reads or retitles a list of files through TagLib when QUENBROOK_BENCH_TAGLIB is defined. Without
 * it, the same three functions touch no file and answer false or 0, so a caller links either way.
 */
#include "bench/taglib_peer.h"

#ifdef QUENBROOK_BENCH_TAGLIB
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/tag.h>

namespace taglib_peer {
bool Available() { return true; }

size_t OpenAndRead(const std::vector<std::string>& paths) {
  size_t frames = 0;
  for (const std::string& path : paths) {
    TagLib::MPEG::File file(path.c_str(), false);
    TagLib::Tag* tag = file.tag();
    if (tag == nullptr) continue;
    size_t length = tag->title().size() + tag->artist().size() + tag->album().size() + tag->comment().size() +
                    tag->genre().size() + tag->year() + tag->track();
    // The empty asm takes the sum as an input, so the compiler must compute it and cannot drop the
    // property reads.
    asm volatile("" : : "r"(length));
    if (TagLib::ID3v2::Tag* v2 = file.ID3v2Tag()) frames += v2->frameList().size();
  }
  return frames;
}

bool SaveTitle(const std::vector<std::string>& paths, const std::string& title) {
  bool saved = true;
  for (const std::string& path : paths) {
    TagLib::MPEG::File file(path.c_str(), false);
    file.tag()->setTitle(TagLib::String(title, TagLib::String::UTF8));
    // The save stands before `&& saved` so that an earlier failure cannot short-circuit it: after
    // one failed file the next is still written, and the answer stays false.
    saved = file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripNone, TagLib::ID3v2::v3,
                      TagLib::File::DoNotDuplicate) &&
            saved;
  }
  return saved;
}
}  // namespace taglib_peer
#else
namespace taglib_peer {
bool Available() { return false; }
size_t OpenAndRead(const std::vector<std::string>&) { return 0; }
bool SaveTitle(const std::vector<std::string>&, const std::string&) { return false; }
}  // namespace taglib_peer
#endif
