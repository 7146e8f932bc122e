// What reading and saving tags costs through the server and through its peers, side by side
// in one run on the same generated files: a corpus of ~250 KB files and one of ~10 MB files
// with ID3v2.3 tags of a few KB. Each reader opens (links) every file, reads the seven
// properties (Title, Artist, Album, Comment, Year, Genre, Track) and the frame count:
//   the server through the v-table, late-bound by DISPID, late-bound by name with the DISPIDs
//   cached by the host, TagLib 1.13 (when built with it) and the tag library alone.
// Per file: the time (median of the passes, warm page cache), the bytes the process read
// (/proc/self/io) and, for the server, how often the tag library asked for bytes outside the
// tags the server holds. Then the same in-place save through the server and TagLib, a
// growing save of a 50 MB file against cp plus one fsync, and the memory of 10,000 linked tag
// objects. Nothing is asserted; the figures are printed with their ratios.
#include <fcntl.h>
#include <id3/misc_support.h>
#include <id3/tag.h>
#include <malloc.h>
#include <qbplatform.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "bench/bench_files.h"
#include "bench/taglib_peer.h"
#include "io/file_regions.h"
#include "tag/vellum_tag.h"

namespace {
using Clock = std::chrono::steady_clock;

constexpr int kSmallFiles = 300;
constexpr int kSmallAudioFrames = 600;  // about 250 KB
constexpr int kLargeFiles = 300;
constexpr int kLargeAudioFrames = 24000;     // about 10 MB
constexpr int kGrowingAudioFrames = 120000;  // about 50 MB
constexpr int kLinkedTags = 10000;

std::string TemporaryDirectory(const char* purpose) {
  std::string pattern = std::string("/tmp/quenbrook-") + purpose + "-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  return pattern;
}

CComBSTR WideName(const std::string& path) { return CComBSTR(std::u16string(path.begin(), path.end()).c_str()); }

struct Corpus {
  std::string dir;
  std::vector<std::string> paths;
  std::vector<CComBSTR> names;
  double tagBytesPerFile = 0;  // the ID3v2 tags' size, padding included
  double fileBytesPerFile = 0;

  using FileMaker = std::function<mp3gen::Bytes(int index, std::mt19937& random, const mp3gen::Bytes& audio)>;
  // The files `make` gives, with every `keepEvery`th index only (a corpus of the files with
  // covers).
  Corpus(const char* purpose, int files, int audioFrames, const FileMaker& make, int keepEvery = 1)
      : dir(TemporaryDirectory(purpose)) {
    std::mt19937 random(1234);
    const mp3gen::Bytes audio = mp3gen::mpegFrames(audioFrames);
    for (int i = 0; paths.size() < size_t(files); ++i) {
      mp3gen::Bytes bytes = make(i, random, audio);
      if (i % keepEvery != 0) continue;
      std::string path = dir + "/" + std::to_string(i) + ".mp3";
      if (!mp3gen::writeFile(path, bytes)) std::abort();
      paths.push_back(path);
      names.push_back(WideName(path));
    }
    Measure();
  }
  Corpus(const char* purpose, int files, int audioFrames)
      : Corpus(purpose, files, audioFrames, [](int index, std::mt19937& random, const mp3gen::Bytes& audio) {
          return BenchFile(index, random, audio, false);
        }) {}
  // The ID3v2 tags rewritten as ID3v2.4 by mutagen, as a tagger rewrites them; false when
  // mutagen is not there.
  bool RewriteAsVersion24() {
    const std::string script =
        "import sys\nfrom mutagen.id3 import ID3\nfor p in sys.argv[1:]:\n ID3(p).save(v2_version=4, v1=1)\n";
    std::string command = "/usr/bin/python3 -c '" + script + "'";
    for (const std::string& path : paths) command += " " + path;
    if (std::system((command + " 2>/dev/null").c_str()) != 0) return false;
    Measure();
    return true;
  }
  void Measure() {
    tagBytesPerFile = fileBytesPerFile = 0;
    for (const std::string& path : paths) {
      std::ifstream in(path, std::ios::binary);
      uint8_t header[10] = {};
      in.read(reinterpret_cast<char*>(header), sizeof header);
      const uint64_t declared =
          (uint64_t{header[6]} << 21) | (uint64_t{header[7]} << 14) | (uint64_t{header[8]} << 7) | header[9];
      tagBytesPerFile += double(10 + declared) / double(paths.size());
      fileBytesPerFile += double(std::filesystem::file_size(path)) / double(paths.size());
    }
  }
  Corpus(const Corpus&) = delete;
  ~Corpus() { std::filesystem::remove_all(dir); }
};

// The process's read and written bytes so far, as the kernel counts them.
struct ProcessIo {
  uint64_t read = 0, written = 0;
};
ProcessIo IoSoFar() {
  std::ifstream io("/proc/self/io");
  ProcessIo counts;
  std::string key;
  uint64_t value;
  while (io >> key >> value) {
    if (key == "rchar:") counts.read = value;
    if (key == "wchar:") counts.written = value;
  }
  return counts;
}

struct Figures {
  double microsPerFile = 0;
  std::vector<double> rounds;  // each round's time per file, in the order run
  double readPerFile = 0;
  double writtenPerFile = 0;
  double outsideRequestsPerFile = 0;  // the library's requests outside the held tags
  double outsideBytesPerFile = 0;
};

using Pass = std::function<void(int pass)>;

// Runs each of `passes` over the corpus once to warm up, then `rounds` times in turns, so
// that a machine busy for a moment slows them alike: per pass the median time and the bytes
// of one round.
std::vector<Figures> MeasureInTurns(size_t files, int rounds, const std::vector<Pass>& passes) {
  for (const Pass& pass : passes) pass(0);
  std::vector<std::vector<double>> micros(passes.size());
  std::vector<Figures> figures(passes.size());
  for (int round = 1; round <= rounds; ++round) {
    for (size_t which = 0; which < passes.size(); ++which) {
      const ProcessIo before = IoSoFar();
      const FileRegions::Misses missedBefore = FileRegions::MissedInProcess();
      const auto start = Clock::now();
      passes[which](round);
      micros[which].push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count() / double(files));
      const ProcessIo after = IoSoFar();
      const FileRegions::Misses missedAfter = FileRegions::MissedInProcess();
      Figures& f = figures[which];
      f.readPerFile = double(after.read - before.read) / double(files);
      f.writtenPerFile = double(after.written - before.written) / double(files);
      f.outsideRequestsPerFile = double(missedAfter.requests - missedBefore.requests) / double(files);
      f.outsideBytesPerFile = double(missedAfter.fileBytes - missedBefore.fileBytes) / double(files);
    }
  }
  for (size_t which = 0; which < passes.size(); ++which) {
    figures[which].rounds = micros[which];
    std::sort(micros[which].begin(), micros[which].end());
    figures[which].microsPerFile = micros[which][micros[which].size() / 2];
  }
  return figures;
}

CComPtr<IVellumTag> NewTag() {
  CComPtr<IVellumTag> tag;
  if (FAILED(CVellumTag::_CreatorClass::CreateInstance(nullptr, IID_IVellumTag, reinterpret_cast<void**>(&tag))))
    std::abort();
  return tag;
}

void ReadThroughVtable(IVellumTag* tag) {
  CComBSTR title, artist, album, comment, year;
  LONG genre = 0, track = 0, count = 0;
  tag->get_Title(&title);
  tag->get_Artist(&artist);
  tag->get_Album(&album);
  tag->get_Comment(&comment);
  tag->get_Year(&year);
  tag->get_Genre(&genre);
  tag->get_Track(&track);
  tag->get_Count(&count);
}

// Late binding: the type library registered in a registry store of the benchmark's own.
const char16_t* const kReadMembers[] = {u"Title", u"Artist", u"Album", u"Comment",
                                        u"Year",  u"Genre",  u"Track", u"Count"};

void RegisterTypeLibrary(const std::string& dir) {
  setenv("QUENBROOK_REGISTRY", (dir + "/registry.db").c_str(), 1);
  setenv("QUENBROOK_MACHINE_REGISTRY", (dir + "/machine-registry.db").c_str(), 1);
  std::u16string tlb(QUENBROOK_TLB_PATH, QUENBROOK_TLB_PATH + sizeof(QUENBROOK_TLB_PATH) - 1);
  ITypeLib* lib = nullptr;
  if (FAILED(LoadTypeLib(tlb.c_str(), &lib)) || FAILED(RegisterTypeLib(lib, tlb.c_str(), nullptr))) std::abort();
  lib->Release();
}

DISPID LookUp(IDispatch* object, const char16_t* name) {
  std::u16string text = name;
  LPOLESTR names[] = {text.data()};
  DISPID id = DISPID_UNKNOWN;
  if (FAILED(object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id))) std::abort();
  return id;
}

void InvokeGet(IDispatch* object, DISPID id) {
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  VARIANT result;
  VariantInit(&result);
  object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr);
  VariantClear(&result);
}

void InvokeLink(IDispatch* object, DISPID id, BSTR name) {
  VARIANT argument;
  argument.vt = VT_BSTR;
  argument.bstrVal = name;
  DISPPARAMS params{&argument, nullptr, 1, 0};
  VARIANT result;
  VariantInit(&result);
  object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result, nullptr, nullptr);
  VariantClear(&result);
}

// The DISPIDs a host resolved once, by name.
class HostNameCache {
 public:
  DISPID operator()(IDispatch* object, const char16_t* name) {
    auto found = m_ids.find(name);
    if (found != m_ids.end()) return found->second;
    return m_ids[name] = LookUp(object, name);
  }

 private:
  std::unordered_map<std::u16string, DISPID> m_ids;
};

void ReadThroughLibrary(const std::string& path) {
  ID3_Tag tag;
  tag.Link(path.c_str(), ID3TT_ID3V2);
  for (char* text :
       {ID3_GetTitle(&tag), ID3_GetArtist(&tag), ID3_GetAlbum(&tag), ID3_GetComment(&tag), ID3_GetYear(&tag)})
    delete[] text;
  size_t numbers = ID3_GetGenreNum(&tag) + ID3_GetTrackNum(&tag) + tag.NumFrames();
  asm volatile("" : : "r"(numbers));
}

// The floor: a reader of its own that preads the ID3v2 header and the tag and walks the
// frames once (their IDs and sizes), without looking into them.
size_t ReadFloor(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  uint8_t header[10];
  size_t frames = 0;
  if (pread(fd, header, sizeof header, 0) == 10 && header[0] == 'I' && header[1] == 'D' && header[2] == '3') {
    const size_t size = (size_t{header[6]} << 21) | (size_t{header[7]} << 14) | (size_t{header[8]} << 7) | header[9];
    std::vector<uint8_t> tag(size);
    if (pread(fd, tag.data(), size, 10) == ssize_t(size)) {
      for (size_t at = 0; at + 10 <= size && tag[at] != 0; ++frames) {
        const uint8_t* s = &tag[at + 4];
        const size_t length = header[3] == 4 ? (size_t{s[0]} << 21) | (size_t{s[1]} << 14) | (size_t{s[2]} << 7) | s[3]
                                             : (size_t{s[0]} << 24) | (size_t{s[1]} << 16) | (size_t{s[2]} << 8) | s[3];
        at += 10 + length;
      }
    }
  }
  close(fd);
  return frames;
}

struct ReadFigures {
  Figures vtable, byDispid, byName, taglib, library, floor;
};

// Only the server's v-table reads when profiling them.
bool g_serverOnly = false;

ReadFigures MeasureReads(Corpus& corpus, int rounds) {
  const size_t files = corpus.paths.size();
  CComPtr<IVellumTag> probe = NewTag();
  DISPID link = LookUp(probe, u"Link");
  std::vector<DISPID> members;
  for (const char16_t* name : kReadMembers) members.push_back(LookUp(probe, name));

  std::vector<Pass> passes;
  passes.push_back([&](int) {
    for (const CComBSTR& name : corpus.names) {
      CComPtr<IVellumTag> tag = NewTag();
      tag->Link(name);
      ReadThroughVtable(tag);
    }
  });
  if (!g_serverOnly) {
    passes.push_back([&](int) {
      for (const CComBSTR& name : corpus.names) {
        CComPtr<IVellumTag> tag = NewTag();
        InvokeLink(tag, link, name);
        for (DISPID id : members) InvokeGet(tag, id);
      }
    });
    passes.push_back([&, cache = HostNameCache()](int) mutable {
      for (const CComBSTR& name : corpus.names) {
        CComPtr<IVellumTag> tag = NewTag();
        InvokeLink(tag, cache(tag, u"Link"), name);
        for (const char16_t* member : kReadMembers) InvokeGet(tag, cache(tag, member));
      }
    });
    passes.push_back([&](int) {
      for (const std::string& path : corpus.paths) ReadThroughLibrary(path);
    });
    if (taglib_peer::Available()) passes.push_back([&](int) { taglib_peer::OpenAndRead(corpus.paths); });
    passes.push_back([&](int) {
      size_t frames = 0;
      for (const std::string& path : corpus.paths) frames += ReadFloor(path);
      asm volatile("" : : "r"(frames));
    });
  }
  std::vector<Figures> measured = MeasureInTurns(files, rounds, passes);
  ReadFigures figures;
  figures.vtable = measured[0];
  if (g_serverOnly) return figures;
  figures.byDispid = measured[1];
  figures.byName = measured[2];
  figures.library = measured[3];
  if (taglib_peer::Available()) figures.taglib = measured[4];
  figures.floor = measured.back();
  return figures;
}

// The same title of the same length on each pass, a different one each time: every save
// changes the tag and fits it in place.
std::string PassTitle(int pass) { return "Saved title " + std::string(1, char('A' + pass % 26)); }

struct SaveFigures {
  Figures server, taglib;
};

SaveFigures MeasureInPlaceSaves(Corpus& corpus, int rounds) {
  SaveFigures figures;
  const std::string copy = TemporaryDirectory("taglib-saves");
  std::vector<std::string> taglibPaths;
  for (size_t i = 0; i < corpus.paths.size(); ++i) {
    taglibPaths.push_back(copy + "/" + std::to_string(i) + ".mp3");
    std::filesystem::copy_file(corpus.paths[i], taglibPaths.back());
  }
  std::vector<Pass> passes;
  passes.push_back([&](int pass) {
    CComBSTR title(WideName(PassTitle(pass)));
    for (const CComBSTR& name : corpus.names) {
      CComPtr<IVellumTag> tag = NewTag();
      tag->Link(name);
      if (FAILED(tag->put_Title(title))) std::abort();
    }
  });
  if (taglib_peer::Available())
    passes.push_back([&](int pass) {
      if (!taglib_peer::SaveTitle(taglibPaths, PassTitle(pass))) std::abort();
    });
  std::vector<Figures> measured = MeasureInTurns(corpus.paths.size(), rounds, passes);
  figures.server = measured[0];
  if (taglib_peer::Available()) figures.taglib = measured[1];
  std::filesystem::remove_all(copy);
  return figures;
}

// A growing save of a 50 MB file (its tag outgrows its padding) against cp of the file and
// one fsync of the copy: medians of a few runs in turns, each on a fresh copy with nothing
// dirty.
struct GrowingFigures {
  double serverMillis = 0, copyMillis = 0;
  double fileBytes = 0;
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

GrowingFigures MeasureGrowingSave(int runs) {
  const std::string dir = TemporaryDirectory("growing-save");
  std::mt19937 random(99);
  const mp3gen::Bytes bytes = BenchFile(1, random, mp3gen::mpegFrames(kGrowingAudioFrames), false);
  const std::string original = dir + "/original.mp3", work = dir + "/work.mp3", copied = dir + "/copied.mp3";
  if (!mp3gen::writeFile(original, bytes)) std::abort();
  const CComBSTR longTitle(WideName(std::string(6000, 'x')));
  std::vector<double> server, copy;
  auto saveThroughServer = [&] {
    std::filesystem::copy_file(original, work, std::filesystem::copy_options::overwrite_existing);
    CComPtr<IVellumTag> tag = NewTag();
    if (FAILED(tag->Link(WideName(work)))) std::abort();
    sync();
    const auto start = Clock::now();
    if (FAILED(tag->put_Title(longTitle))) std::abort();
    server.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  };
  auto copyAndSync = [&] {
    std::filesystem::remove(copied);
    sync();
    const auto start = Clock::now();
    if (std::system(("cp " + original + " " + copied).c_str()) != 0) std::abort();
    const int fd = open(copied.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || fsync(fd) != 0) std::abort();
    close(fd);
    copy.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  };
  // In turns, each going first as often, so neither gains from the other's write-back.
  for (int run = 0; run < runs; ++run) {
    if (run % 2 == 0) {
      saveThroughServer();
      copyAndSync();
    } else {
      copyAndSync();
      saveThroughServer();
    }
  }
  std::filesystem::remove_all(dir);
  return {Median(server), Median(copy), double(bytes.size())};
}

// The heap the process holds: what malloc has handed out, mapped blocks included.
double HeapInUse() {
  malloc_trim(0);
  const struct mallinfo2 info = mallinfo2();
  return double(info.uordblks + info.hblkhd);
}

struct MemoryFigures {
  double perUnlinkedTag = 0, perLinkedTag = 0, tagBytesPerFile = 0;
};

MemoryFigures MeasureLinkedTags(Corpus& corpus) {
  MemoryFigures figures;
  figures.tagBytesPerFile = corpus.tagBytesPerFile;
  {
    const double before = HeapInUse();
    std::vector<CComPtr<IVellumTag>> tags;
    tags.reserve(kLinkedTags);
    for (int i = 0; i < kLinkedTags; ++i) tags.push_back(NewTag());
    figures.perUnlinkedTag = (HeapInUse() - before) / kLinkedTags;
  }
  const double before = HeapInUse();
  std::vector<CComPtr<IVellumTag>> tags;
  tags.reserve(kLinkedTags);
  for (int i = 0; i < kLinkedTags; ++i) {
    tags.push_back(NewTag());
    if (FAILED(tags.back()->Link(corpus.names[i % corpus.names.size()]))) std::abort();
  }
  figures.perLinkedTag = (HeapInUse() - before) / kLinkedTags;
  return figures;
}

// The ratio of `a` to `b` round by round (they ran in turns): "MEDIAN (LOWEST-HIGHEST)".
std::string RatioSpread(const Figures& a, const Figures& b) {
  std::vector<double> ratios;
  for (size_t round = 0; round < std::min(a.rounds.size(), b.rounds.size()); ++round)
    ratios.push_back(a.rounds[round] / b.rounds[round]);
  if (ratios.empty()) return "-";
  std::sort(ratios.begin(), ratios.end());
  char text[64];
  std::snprintf(text, sizeof text, "%.2fx (%.2f-%.2f)", ratios[ratios.size() / 2], ratios.front(), ratios.back());
  return text;
}

void PrintReads(const char* title, const Corpus& corpus, const ReadFigures& f) {
  std::printf("\n== Link + seven properties + Count: %s (%zu files, %.0f KB each, ID3v2 tag %.0f bytes on average)\n",
              title, corpus.paths.size(), corpus.fileBytesPerFile / 1024, corpus.tagBytesPerFile);
  std::printf("%-34s %12s %-15s %16s %22s\n", "", "us/file", " (spread)", "bytes read/file", "outside tags (req/B)");
  auto row = [](const char* name, const Figures& x, bool server) {
    if (x.microsPerFile == 0) {
      std::printf("%-34s %12s\n", name, "not built");
      return;
    }
    std::vector<double> sorted = x.rounds;
    std::sort(sorted.begin(), sorted.end());
    std::printf("%-34s %12.1f %7.1f-%-7.1f %16.0f", name, x.microsPerFile, sorted.front(), sorted.back(),
                x.readPerFile);
    if (server) std::printf(" %12.2f / %-8.0f", x.outsideRequestsPerFile, x.outsideBytesPerFile);
    std::printf("\n");
  };
  row("server, v-table", f.vtable, true);
  row("server, late-bound by DISPID", f.byDispid, true);
  row("server, late-bound by name (cached)", f.byName, true);
  row("TagLib 1.13", f.taglib, false);
  row("tag library alone", f.library, false);
  row("floor (pread the tag, walk its frames)", f.floor, false);
  if (f.taglib.microsPerFile > 0)
    std::printf("ratio server v-table / TagLib: %s\n", RatioSpread(f.vtable, f.taglib).c_str());
  if (f.floor.microsPerFile > 0)
    std::printf("ratio server v-table / floor: %s, TagLib / floor: %s\n", RatioSpread(f.vtable, f.floor).c_str(),
                f.taglib.microsPerFile > 0 ? RatioSpread(f.taglib, f.floor).c_str() : "-");
  std::printf("ratio late-bound by DISPID / v-table: %.2f, by name / v-table: %.2f\n",
              f.byDispid.microsPerFile / f.vtable.microsPerFile, f.byName.microsPerFile / f.vtable.microsPerFile);
  std::printf("bytes read per Link beyond the ID3v2 tag: %.0f (goal: at most 8192)\n",
              f.vtable.readPerFile - corpus.tagBytesPerFile);
}
}  // namespace

// Tags as taggers write them (bench/bench_files.h): ID3v2.3, the same tags rewritten as
// ID3v2.4 by mutagen (made by the generator where mutagen is missing), and files that all
// hold a cover.
void MeasureTaggerReads() {
  constexpr int kRounds = 9;
  auto tagger = [](int major) {
    return [major](int index, std::mt19937& random, const mp3gen::Bytes& audio) {
      return TaggerFile(index, random, audio, major);
    };
  };
  {
    Corpus v23("read-cost-tagger-v23", kSmallFiles, kSmallAudioFrames, tagger(3));
    PrintReads("tags as taggers write them, ID3v2.3 (22-24 frames, a cover in every 10th)", v23,
               MeasureReads(v23, kRounds));
    const bool rewritten = v23.RewriteAsVersion24();
    if (rewritten) PrintReads("the same tags rewritten as ID3v2.4 by mutagen", v23, MeasureReads(v23, kRounds));
  }
  {
    Corpus v24("read-cost-tagger-v24", kSmallFiles, kSmallAudioFrames, tagger(4));
    PrintReads("tags as taggers write them, ID3v2.4 (UTF-8, generated)", v24, MeasureReads(v24, kRounds));
  }
  Corpus covers("read-cost-covers", 100, kSmallAudioFrames, tagger(3), 10);
  PrintReads("ID3v2.3 tags as taggers write them, each with a 30 KB cover", covers, MeasureReads(covers, kRounds));
}

// With the argument "taggers" only the reads of the tagger corpora run, with "reads" only
// the reads of the ~250 KB corpus, with "server" only the server's v-table reads of the
// ID3v2.3 tagger corpus (with "covers" of its files with a cover), with "growing" only the
// growing save (for profiling).
int main(int argc, char** argv) {
  const std::string only = argc > 1 ? argv[1] : "";
  const bool readsOnly = only == "reads" || only == "server";
  g_serverOnly = only == "server" || only == "covers";
  if (only == "growing") {
    GrowingFigures growing = MeasureGrowingSave(2);
    std::printf("server: %.1f ms, cp + fsync: %.1f ms\n", growing.serverMillis, growing.copyMillis);
    return 0;
  }
  const std::string registry = TemporaryDirectory("read-cost-registry");
  RegisterTypeLibrary(registry);
  std::printf("read_cost_bench: %u cores; TagLib %s\n", std::thread::hardware_concurrency(),
              taglib_peer::Available() ? "1.13 (Debian's libtag1-dev)" : "not built (install libtag1-dev)");

  if (only == "server" || only == "covers") {
    // Every file with a cover, or one in ten.
    const int keepEvery = only == "covers" ? 10 : 1;
    Corpus v23(
        "read-cost-tagger-v23", kSmallFiles, kSmallAudioFrames,
        [](int index, std::mt19937& random, const mp3gen::Bytes& audio) { return TaggerFile(index, random, audio, 3); },
        keepEvery);
    ReadFigures reads = MeasureReads(v23, 40);
    std::printf("server, v-table, ID3v2.3 tags as taggers write them: %.1f us/file\n", reads.vtable.microsPerFile);
    std::filesystem::remove_all(registry);
    return 0;
  }
  if (only == "taggers" || only.empty()) {
    MeasureTaggerReads();
    if (only == "taggers") {
      std::filesystem::remove_all(registry);
      return 0;
    }
  }
  Corpus small("read-cost-small", kSmallFiles, kSmallAudioFrames);
  ReadFigures smallReads = MeasureReads(small, 7);
  PrintReads("~250 KB files", small, smallReads);
  if (readsOnly) {
    std::filesystem::remove_all(registry);
    return 0;
  }
  ReadFigures largeReads;
  {
    Corpus large("read-cost-large", kLargeFiles, kLargeAudioFrames);
    largeReads = MeasureReads(large, 5);
    PrintReads("~10 MB files", large, largeReads);
  }
  std::printf("per-file time, v-table, ~10 MB / ~250 KB: %.2f\n",
              largeReads.vtable.microsPerFile / smallReads.vtable.microsPerFile);

  SaveFigures saves = MeasureInPlaceSaves(small, 5);
  std::printf("\n== The same change saved in place (Title, same length), ~250 KB files\n");
  std::printf("%-34s %12s %16s %16s\n", "", "us/file", "bytes read/file", "written/file");
  std::printf("%-34s %12.1f %16.0f %16.0f\n", "server (Link + Title put)", saves.server.microsPerFile,
              saves.server.readPerFile, saves.server.writtenPerFile);
  if (saves.taglib.microsPerFile > 0) {
    std::printf("%-34s %12.1f %16.0f %16.0f\n", "TagLib (open + setTitle + save)", saves.taglib.microsPerFile,
                saves.taglib.readPerFile, saves.taglib.writtenPerFile);
    std::printf("ratio server / TagLib: %.2f\n", saves.server.microsPerFile / saves.taglib.microsPerFile);
  }

  GrowingFigures growing = MeasureGrowingSave(8);
  std::printf("\n== A growing save of a %.0f MB file\n", growing.fileBytes / 1e6);
  std::printf("server: %.1f ms, cp + fsync: %.1f ms, ratio %.2f (goal: at most 1.2)\n", growing.serverMillis,
              growing.copyMillis, growing.serverMillis / growing.copyMillis);

  MemoryFigures memory = MeasureLinkedTags(small);
  std::printf("\n== %d tag objects at once, linked to the ~250 KB files\n", kLinkedTags);
  std::printf("heap per tag object: unlinked %.0f bytes, linked %.0f bytes (ID3v2 tag %.0f bytes on average)\n",
              memory.perUnlinkedTag, memory.perLinkedTag, memory.tagBytesPerFile);
  std::filesystem::remove_all(registry);
  return 0;
}
