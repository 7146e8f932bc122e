// Late binding against the v-table: Count, Title get and Item(0) called through
// IDispatch::Invoke by name (GetIDsOfNames answered from the holder's name cache, then
// Invoke) and by DISPID (Invoke alone), next to the direct v-table call. Each late-bound
// benchmark reports, besides its time per call, its overhead over the v-table call
// (overhead_ns), the two measured here in turns, block by block; nothing is asserted.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "mp3gen.h"
#include "tag/vellum_tag.h"

namespace {

// A tagged file, the type library registered in a registry store of its own (never the
// user's), and one linked tag object.
class Fixture {
 public:
  Fixture() {
    char pattern[] = "/tmp/quenbrook-dispatch-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    dir_ = pattern;
    setenv("QUENBROOK_REGISTRY", (dir_ + "/registry.db").c_str(), 1);
    setenv("QUENBROOK_MACHINE_REGISTRY", (dir_ + "/machine-registry.db").c_str(), 1);
    mp3gen::Tag tag(3);
    tag.add(mp3gen::textFrame("TIT2", "Harbour Lights"));
    tag.add(mp3gen::textFrame("TPE1", "The Quenbrook Players"));
    tag.add(mp3gen::textFrame("TALB", "Tides"));
    tag.padding(256);
    mp3gen::FileParts parts;
    parts.id3v2 = tag.build();
    parts.audio = mp3gen::mpegFrames(8);
    std::string file = dir_ + "/song.mp3";
    if (!mp3gen::writeFile(file, mp3gen::assembleFile(parts))) std::abort();

    std::u16string tlb(QUENBROOK_TLB_PATH, QUENBROOK_TLB_PATH + sizeof(QUENBROOK_TLB_PATH) - 1);
    ITypeLib* lib = nullptr;
    if (FAILED(LoadTypeLib(tlb.c_str(), &lib)) || FAILED(RegisterTypeLib(lib, tlb.c_str(), nullptr))) std::abort();
    lib->Release();

    CVellumTag::_CreatorClass::CreateInstance(nullptr, IID_IVellumTag, reinterpret_cast<void**>(&tag_));
    if (!tag_) std::abort();
    CComBSTR name(std::u16string(file.begin(), file.end()).c_str());
    if (FAILED(tag_->Link(name))) std::abort();
    dispatch_ = tag_;
  }
  ~Fixture() {
    tag_->Release();
    std::filesystem::remove_all(dir_);
  }
  IVellumTag* Tag() const { return tag_; }
  IDispatch* Dispatch() const { return dispatch_; }

 private:
  std::string dir_;
  IVellumTag* tag_ = nullptr;
  IDispatch* dispatch_ = nullptr;
};

// Built on the first call and kept until the process exits, so all benchmarks use the same linked
// tag.
Fixture& Shared() {
  static Fixture fixture;
  return fixture;
}

// One member in both forms: `name` and `id` serve the late-bound call, `vtable` makes the direct
// one. `hasIndex` tells LateBound to pass a single argument, the index 0.
struct Member {
  const char16_t* name;
  DISPID id;
  bool hasIndex;
  std::function<void(IVellumTag*)> vtable;
};

// `which` is 0 for Count, 1 for Title and 2 for Item. It is not range-checked, and
// VtableNanoseconds uses the same numbers for its array.
const Member& MemberOf(int which) {
  static const Member members[] = {
      {u"Count", 5, false,
       [](IVellumTag* tag) {
         LONG count = 0;
         tag->get_Count(&count);
         benchmark::DoNotOptimize(count);
       }},
      {u"Title", 13, false,
       [](IVellumTag* tag) {
         BSTR title = nullptr;
         tag->get_Title(&title);
         // Freeing the string is part of the measured call, just as VariantClear is in the
         // late-bound form.
         SysFreeString(title);
       }},
      {u"Item", 0, true,
       [](IVellumTag* tag) {
         IVellumFrame* frame = nullptr;
         tag->get_Item(0, &frame);
         if (frame) frame->Release();
       }},
  };
  return members[which];
}

// Nanoseconds per call of `call`, over `calls` calls.
template <typename Call>
double NanosecondsPerCall(int calls, const Call& call) {
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < calls; ++i) call();
  std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - start;
  return spent.count() / calls;
}

// The late-bound call's overhead over the v-table call: blocks of each in turns, so that both
// see the same state of the machine, and the median of the blocks' differences.
template <typename Call>
double OverheadNanoseconds(const Member& m, const Call& lateBound) {
  constexpr int kBlocks = 15;
  constexpr int kCalls = 20000;
  IVellumTag* tag = Shared().Tag();
  std::vector<double> differences;
  for (int block = 0; block < kBlocks; ++block) {
    const double vtable = NanosecondsPerCall(kCalls, [&] { m.vtable(tag); });
    differences.push_back(NanosecondsPerCall(kCalls, lateBound) - vtable);
  }
  std::sort(differences.begin(), differences.end());
  return differences[differences.size() / 2];
}

void LateBound(benchmark::State& state, int which, bool byName) {
  const Member& m = MemberOf(which);
  IDispatch* object = Shared().Dispatch();
  std::u16string name = m.name;
  LPOLESTR names[] = {name.data()};
  VARIANT index;
  index.vt = VT_I4;
  index.lVal = 0;
  DISPPARAMS params{m.hasIndex ? &index : nullptr, nullptr, m.hasIndex ? 1u : 0u, 0};
  auto call = [&] {
    DISPID id = m.id;
    if (byName) object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    VARIANT result;
    VariantInit(&result);
    object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &params, &result, nullptr,
                   nullptr);
    VariantClear(&result);
  };
  for (auto _ : state) call();
  state.counters["overhead_ns"] = OverheadNanoseconds(m, call);
}

void Vtable(benchmark::State& state, int which) {
  const Member& m = MemberOf(which);
  for (auto _ : state) m.vtable(Shared().Tag());
}

}  // namespace

// The number picks the entry in MemberOf and must match the label; for LateBound the last argument
// chooses lookup by name.
BENCHMARK_CAPTURE(Vtable, Count, 0);
BENCHMARK_CAPTURE(LateBound, CountByName, 0, true);
BENCHMARK_CAPTURE(LateBound, CountByDispid, 0, false);
BENCHMARK_CAPTURE(Vtable, TitleGet, 1);
BENCHMARK_CAPTURE(LateBound, TitleGetByName, 1, true);
BENCHMARK_CAPTURE(LateBound, TitleGetByDispid, 1, false);
BENCHMARK_CAPTURE(Vtable, Item0, 2);
BENCHMARK_CAPTURE(LateBound, Item0ByName, 2, true);
BENCHMARK_CAPTURE(LateBound, Item0ByDispid, 2, false);
BENCHMARK_MAIN();
