// A host going through many files: one tag object reused with Clear and Link (what vellum
// does) against a new tag object per file, both made through activation as vellum makes
// them, each file linked and read (every frame's ID and name, the Title); and what making
// an object costs alone (the ProgID looked up, then a new tag), as a late-binding host does.
//   tag_reuse_bench FILE... (with the server registered in $QUENBROOK_REGISTRY)
#include <atlbase.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "Quenbrook_h.h"

namespace {
void LinkAndRead(IVellumTag* tag, BSTR name) {
  tag->Clear();
  tag->Link(name);
  LONG count = 0;
  tag->get_Count(&count);
  for (LONG i = 0; i < count; ++i) {
    CComPtr<IVellumFrame> frame;
    tag->get_Item(i, &frame);
    eID3FrameTypes id;
    CComBSTR frameName;
    frame->get_ID(&id);
    frame->get_FrameName(&frameName);
  }
  CComBSTR title;
  tag->get_Title(&title);
}

HRESULT NewTag(const CLSID& clsid, CComPtr<IVellumTag>& tag) {
  tag.Release();
  return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IVellumTag, reinterpret_cast<void**>(&tag));
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: tag_reuse_bench FILE...\n");
    return 2;
  }
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  CLSID clsid;
  if (FAILED(CLSIDFromProgID(OLESTR("Quenbrook.VellumTag"), &clsid))) {
    std::fprintf(stderr, "tag_reuse_bench: Quenbrook is not registered\n");
    return 1;
  }
  std::vector<CComBSTR> names;
  for (int i = 1; i < argc; ++i)
    names.emplace_back(std::u16string(argv[i], argv[i] + std::char_traits<char>::length(argv[i])).c_str());
  CComPtr<IVellumTag> kept;
  if (FAILED(NewTag(clsid, kept))) return 1;
  using Clock = std::chrono::steady_clock;
  // The three contenders in turns, each round timing every one of them once.
  const int rounds = 7;
  std::vector<double> reused, fresh, created;
  for (int round = 0; round < rounds; ++round) {
    Clock::time_point start = Clock::now();
    for (const CComBSTR& name : names) LinkAndRead(kept, name);
    Clock::time_point middle = Clock::now();
    for (const CComBSTR& name : names) {
      CComPtr<IVellumTag> tag;
      if (FAILED(NewTag(clsid, tag))) return 1;
      LinkAndRead(tag, name);
    }
    Clock::time_point end = Clock::now();
    // A host's Dispatch("Quenbrook.VellumTag"): the ProgID's class, then a new object.
    for (size_t i = 0; i < names.size(); ++i) {
      CLSID found;
      CComPtr<IVellumTag> tag;
      if (FAILED(CLSIDFromProgID(OLESTR("Quenbrook.VellumTag"), &found)) || FAILED(NewTag(found, tag))) return 1;
    }
    Clock::time_point last = Clock::now();
    const double files = static_cast<double>(names.size());
    reused.push_back(std::chrono::duration<double, std::milli>(middle - start).count() / files);
    fresh.push_back(std::chrono::duration<double, std::milli>(end - middle).count() / files);
    created.push_back(std::chrono::duration<double, std::micro>(last - end).count() / files);
  }
  auto report = [](const char* what, std::vector<double> values, const char* unit) {
    std::sort(values.begin(), values.end());
    std::printf("%-34s %.4f %s per file (median of %zu rounds, %.4f-%.4f)\n", what, values[values.size() / 2], unit,
                values.size(), values.front(), values.back());
  };
  report("one tag reused (Clear, Link)", reused, "ms");
  report("a new tag per file", fresh, "ms");
  report("ProgID lookup and a new tag alone", created, "us");
  kept.Release();
  CoFreeUnusedLibraries();
  CoUninitialize();
  return 0;
}
