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

#include "mp3gen.h"
#include "tag/frame_walk.h"
#include "tag/vellum_tag.h"

namespace {
using namespace mp3gen;

constexpr int kFiles = 300;
// About 350 KB of audio: 128 kbit/s frames of 417-418 bytes.
constexpr int kAudioFrames = 840;

class Corpus {
 public:
  Corpus() {
    char pattern[] = "/tmp/quenbrook-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    m_dir = pattern;
    std::mt19937 random(1234);
    const Bytes audio = mpegFrames(kAudioFrames);
    for (int i = 0; i < kFiles; ++i) {
      std::string path = m_dir + "/" + std::to_string(i) + ".mp3";
      if (!writeFile(path, Build(i, random, audio))) std::abort();
      m_paths.push_back(path);
      m_names.emplace_back(std::u16string(path.begin(), path.end()).c_str());
    }
  }
  ~Corpus() { std::filesystem::remove_all(m_dir); }

  const std::vector<std::string>& Paths() const { return m_paths; }
  const std::vector<CComBSTR>& Names() const { return m_names; }

 private:
  // v2.3 with 8-15 frames: text in Latin-1 and UTF-16, a comment, in some a picture of
  // 20-100 KB, padding; an ID3v1 record on every second file.
  static Bytes Build(int index, std::mt19937& random, const Bytes& audio) {
    auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    Tag tag(3);
    const Encoding unicode = index % 3 == 0 ? Encoding::Latin1 : Encoding::Utf16;
    tag.add(textFrame("TIT2", "Song number " + std::to_string(index), unicode))
        .add(textFrame("TPE1", "Bj\xc3\xb6rk Gu\xc3\xb0mundsd\xc3\xb3ttir", unicode))
        .add(textFrame("TALB", "Homog\xc3\xa9nic", unicode))
        .add(textFrame("TRCK", std::to_string(index % 12 + 1) + "/12"))
        .add(textFrame("TYER", "1997"))
        .add(textFrame("TCON", "(17)Rock"))
        .add(commentFrame(Encoding::Utf16, "eng", "", "A comment on song " + std::to_string(index)));
    const char* extras[] = {"TCOM", "TPE2", "TENC", "TCOP", "TPUB", "TLEN", "TIT3"};
    int extraCount = pick(1, 7);
    for (int e = 0; e < extraCount; ++e) tag.add(textFrame(extras[e], "Extra " + std::to_string(e), unicode));
    if (index % 4 == 0) {
      Bytes picture(static_cast<size_t>(pick(20, 100)) * 1024);
      for (auto& byte : picture) byte = static_cast<uint8_t>(random());
      tag.add(pictureFrame("image/jpeg", 3, "cover", picture));
    }
    tag.padding(static_cast<size_t>(pick(256, 4096)));
    Bytes v1;
    if (index % 2 == 0) {
      Id3v1 record;
      record.title = "Song number " + std::to_string(index);
      record.artist = "Bjork";
      record.album = "Homogenic";
      record.year = "1997";
      record.track = static_cast<uint8_t>(index % 12 + 1);
      record.genre = 17;
      v1 = id3v1(record);
    }
    return assembleFile({tag.build(), audio, {}, v1});
  }

  std::string m_dir;
  std::vector<std::string> m_paths;
  std::vector<CComBSTR> m_names;
};

Corpus& TheCorpus() {
  static Corpus corpus;
  return corpus;
}

void ServerLinkAndRead(benchmark::State& state) {
  Corpus& corpus = TheCorpus();
  size_t frames = 0;
  for (auto _ : state) {
    for (const CComBSTR& name : corpus.Names()) {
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
  state.counters["files"] = benchmark::Counter(static_cast<double>(state.iterations()) * kFiles,
                                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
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
      benchmark::DoNotOptimize(count);
      LibraryIterator iterator = IterateFrames(tag);
      while (ID3_Frame* frame = iterator->GetNext()) {
        ID3_FrameID id = frame->GetID();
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

BENCHMARK(ServerLinkAndRead)->Unit(benchmark::kMillisecond);
BENCHMARK(LibraryLinkAndRead)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
