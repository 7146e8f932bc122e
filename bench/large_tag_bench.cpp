// Large tags: walking a tag of many frames through the enumerator (each frame costs the same
// whatever its position), and the memory a link of a tag with a large picture takes, as
// the process's peak resident size against the tag's bytes. The memory case runs first, in
// a process that has done nothing else yet.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "mp3gen.h"
#include "tag/vellum_tag.h"

namespace {
using namespace mp3gen;

class TempFile {
 public:
  // A file of `bytes`, or when `pictureSize` is given an ID3v2.3 tag with a title and a
  // picture of that size, written piece by piece so that the process never holds it whole.
  explicit TempFile(const Bytes& bytes, size_t pictureSize = 0) {
    char pattern[] = "/tmp/quenbrook-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    m_dir = pattern;
    m_path = m_dir + "/large.mp3";
    if (pictureSize == 0 ? !writeFile(m_path, bytes) : !WritePictureTag(pictureSize)) std::abort();
    m_name = CComBSTR(std::u16string(m_path.begin(), m_path.end()).c_str());
  }
  ~TempFile() { std::filesystem::remove_all(m_dir); }
  BSTR Name() const { return m_name; }
  uint64_t TagBytes() const { return m_tagBytes; }

 private:
  bool WritePictureTag(size_t pictureSize) {
    Bytes title = textFrame("TIT2", "Title").serialise(3);
    const std::string fields = std::string(1, '\0') + "image/jpeg" + '\0' + '\3' + "cover" + '\0';
    const uint64_t frameSize = fields.size() + pictureSize;
    Bytes head = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 0};
    const uint64_t body = title.size() + 10 + frameSize;
    for (int i = 0; i < 4; ++i) head[6 + i] = static_cast<uint8_t>((body >> (7 * (3 - i))) & 0x7F);
    head.insert(head.end(), title.begin(), title.end());
    head.insert(head.end(), {'A', 'P', 'I', 'C'});
    for (int shift = 24; shift >= 0; shift -= 8) head.push_back(static_cast<uint8_t>(frameSize >> shift));
    head.insert(head.end(), {0, 0});
    head.insert(head.end(), fields.begin(), fields.end());
    std::FILE* out = std::fopen(m_path.c_str(), "wb");
    if (out == nullptr) return false;
    bool ok = std::fwrite(head.data(), 1, head.size(), out) == head.size();
    Bytes chunk(1 << 20);
    for (size_t written = 0; ok && written < pictureSize; written += chunk.size()) {
      for (size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<uint8_t>((written + i) * 2654435761u >> 24);
      size_t n = std::min(chunk.size(), pictureSize - written);
      ok = std::fwrite(chunk.data(), 1, n, out) == n;
    }
    Bytes audio = mpegFrames(4);
    ok = ok && std::fwrite(audio.data(), 1, audio.size(), out) == audio.size();
    m_tagBytes = 10 + body;
    return std::fclose(out) == 0 && ok;
  }

  std::string m_dir, m_path;
  CComBSTR m_name;
  uint64_t m_tagBytes = 0;
};

CComPtr<IVellumTag> LinkedTag(BSTR name) {
  CComPtr<IVellumTag> tag;
  CVellumTag::_CreatorClass::CreateInstance(nullptr, IID_IVellumTag, reinterpret_cast<void**>(&tag));
  tag->Link(name);
  return tag;
}

double PeakResidentBytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) * 1024;
}

void LinkLargePicture(benchmark::State& state) {
  TempFile file({}, static_cast<size_t>(state.range(0)) << 20);
  const double before = PeakResidentBytes();
  for (auto _ : state) {
    CComPtr<IVellumTag> linked = LinkedTag(file.Name());
    VARIANT_BOOL changed = VARIANT_TRUE;
    linked->get_HasChanged(&changed);
    benchmark::DoNotOptimize(changed);
  }
  state.counters["peak RSS growth / tag bytes"] = (PeakResidentBytes() - before) / static_cast<double>(file.TagBytes());
}

void EnumerateManyFrames(benchmark::State& state) {
  const int frames = static_cast<int>(state.range(0));
  Tag tag(3);
  for (int i = 0; i < frames; ++i) tag.add(textFrame(i % 2 ? "TIT2" : "TALB", std::to_string(i % 1000)));
  TempFile file(assembleFile({tag.build(), mpegFrames(4), {}, {}}));
  CComPtr<IVellumTag> linked = LinkedTag(file.Name());
  for (auto _ : state) {
    CComPtr<IUnknown> unknown;
    linked->get__NewEnum(&unknown);
    CComPtr<IEnumVARIANT> items;
    unknown->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&items));
    VARIANT item;
    ULONG fetched = 0;
    while (items->Next(1, &item, &fetched) == S_OK && fetched == 1) VariantClear(&item);
  }
  state.counters["frames/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * frames, benchmark::Counter::kIsRate);
}
}  // namespace

BENCHMARK(LinkLargePicture)->Arg(50)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(EnumerateManyFrames)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
