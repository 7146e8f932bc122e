// Linking a corpus of realistic files: the server's tag object (Link, then every frame's
// ID and name and the tag's properties) against the tag library alone (Link of the ID3v2
// tag, then every frame's ID and description). The library is linked with ID3TT_ID3V2
// only: its ID3v1 merge damages UTF-16 frames, and its decompression crashes.
#include <benchmark/benchmark.h>
#include <id3/tag.h>
#include <qbplatform.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_files.h"
#include "mp3gen.h"
#include "id3/frame_walk.h"
#include "tag/vellum_tag.h"

namespace {
using namespace mp3gen;

// Also the divisor of the per-file counters below, so it must equal the number of files the corpus
// holds.
constexpr int kFiles = 300;
// About 350 KB of audio: 128 kbit/s frames of 417-418 bytes.
constexpr int kAudioFrames = 840;

class Corpus {
 public:
  // The fixed seed makes the corpus repeatable from run to run with the same standard library. One
  // generator serves all files in index order, so changing what one file draws changes those after
  // it.
  Corpus() {
    char pattern[] = "/tmp/quenbrook-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    m_dir = pattern;
    std::mt19937 random(1234);
    // Generated once and shared, so the files differ in their tags but not in their audio.
    const Bytes audio = mpegFrames(kAudioFrames);
    for (int i = 0; i < kFiles; ++i) {
      std::string path = m_dir + "/" + std::to_string(i) + ".mp3";
      if (!writeFile(path, BenchFile(i, random, audio))) std::abort();
      m_paths.push_back(path);
      // The same path in the form Link takes; both lists keep the same order.
      m_names.emplace_back(std::u16string(path.begin(), path.end()).c_str());
    }
  }
  ~Corpus() { std::filesystem::remove_all(m_dir); }

  const std::vector<std::string>& Paths() const { return m_paths; }
  const std::vector<CComBSTR>& Names() const { return m_names; }

 private:
  std::string m_dir;
  std::vector<std::string> m_paths;
  std::vector<CComBSTR> m_names;
};

// Both benchmarks call this before their timed loop, so writing the files isn't timed and both
// read the same ones.
Corpus& TheCorpus() {
  static Corpus corpus;
  return corpus;
}

void ServerLinkAndRead(benchmark::State& state) {
  Corpus& corpus = TheCorpus();
  size_t frames = 0;
  for (auto _ : state) {
    for (const CComBSTR& name : corpus.Names()) {
      // A new object for each file, so its creation and release are part of the server's time.
      CComPtr<IVellumTag> tag;
      CVellumTag::_CreatorClass::CreateInstance(nullptr, IID_IVellumTag, reinterpret_cast<void**>(&tag));
      tag->Link(name);
      LONG count = 0;
      tag->get_Count(&count);
      for (LONG i = 0; i < count; ++i) {
        CComPtr<IVellumFrame> frame;
        tag->get_Item(i, &frame);
        eID3FrameTypes id = ID3_NOFRAME;
        frame->get_ID(&id);
        // Declared inside the loop so that each frame and its string are freed before the next one
        // is fetched.
        CComBSTR description;
        frame->get_FrameName(&description);
        benchmark::DoNotOptimize(id);
        ++frames;
      }
      // The tag's own properties (those still to come answer E_NOTIMPL at once).
      CComBSTR artist, album, title, comment, year;
      tag->get_Artist(&artist);
      tag->get_Album(&album);
      tag->get_Title(&title);
      tag->get_Comment(&comment);
      tag->get_Year(&year);
      LONG genre = 0, track = 0;
      tag->get_Genre(&genre);
      tag->get_Track(&track);
    }
  }
  // Rate and invert together give seconds per file: two passes in 0.3 s are 600 files, so 0.3 /
  // 600 = 0.0005 s.
  state.counters["files"] = benchmark::Counter(static_cast<double>(state.iterations()) * kFiles,
                                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  // `frames` adds up over all passes, so it is divided by passes times files. Comparing this value
  // between the two benchmarks shows whether they walked equally many frames.
  state.counters["frames/file"] = static_cast<double>(frames) / (static_cast<double>(state.iterations()) * kFiles);
}

void LibraryLinkAndRead(benchmark::State& state) {
  Corpus& corpus = TheCorpus();
  size_t frames = 0;
  for (auto _ : state) {
    for (const std::string& path : corpus.Paths()) {
      ID3_Tag tag;
      tag.Link(path.c_str(), ID3TT_ID3V2);
      size_t count = tag.NumFrames();
      // The count isn't needed for the walk below, which ends at a null frame; this keeps its
      // result in use.
      benchmark::DoNotOptimize(count);
      LibraryIterator iterator = IterateFrames(tag);
      while (ID3_Frame* frame = iterator->GetNext()) {
        ID3_FrameID id = frame->GetID();
        // A pointer that is only read and not freed here, whereas the server's side receives a
        // string it has to free.
        const char* description = frame->GetDescription();
        benchmark::DoNotOptimize(id);
        benchmark::DoNotOptimize(description);
        ++frames;
      }
    }
  }
  state.counters["files"] = benchmark::Counter(static_cast<double>(state.iterations()) * kFiles,
                                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["frames/file"] = static_cast<double>(frames) / (static_cast<double>(state.iterations()) * kFiles);
}
}  // namespace

// One iteration is a pass over the whole corpus, so the reported time is for 300 files; the
// `files` counter gives the time for one.
BENCHMARK(ServerLinkAndRead)->Unit(benchmark::kMillisecond);
BENCHMARK(LibraryLinkAndRead)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
