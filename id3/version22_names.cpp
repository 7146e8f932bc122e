#include "id3/version22_names.h"

#include <id3/readers.h>

#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "id3/frame_order.h"
#include "id3/frame_walk.h"

namespace {
// Text frames that iTunes and others write in ID3v2.2 tags, by the names ID3v2.3 software
// reads them under; the content is laid out alike in both versions.
constexpr std::pair<std::string_view, std::string_view> kCommonNames[] = {
    {"TCP", "TCMP"},  // part of a compilation
    {"TS2", "TSO2"},  // album artist sort order
    {"TSA", "TSOA"},  // album sort order
    {"TSC", "TSOC"},  // composer sort order
    {"TSP", "TSOP"},  // performer sort order
    {"TST", "TSOT"},  // title sort order
    {"GP1", "GRP1"},  // grouping
    {"MVN", "MVNM"},  // movement name
    {"MVI", "MVIN"},  // movement number
};

std::string_view CommonName(std::string_view version22Id) {
  for (const auto& [old, name] : kCommonNames)
    if (old == version22Id) return name;
  return {};
}

// The library's own frame for an unknown ID3v2.3 frame of that name and content, made by
// its frame parse, so that it renders the frame as it does other frames it does not know.
std::unique_ptr<ID3_Frame> RenamedFrame(std::string_view name, const ID3_Field& data) {
  std::vector<char> bytes(name.begin(), name.end());
  size_t size = data.Size();
  for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<char>((size >> shift) & 0xFF));
  bytes.push_back(0);
  bytes.push_back(0);
  const uchar* content = data.GetRawBinary();
  if (content != nullptr) bytes.insert(bytes.end(), content, content + size);
  ID3_MemoryReader reader(bytes.data(), bytes.size());
  auto frame = std::make_unique<ID3_Frame>();
  frame->SetSpec(ID3V2_3_0);
  if (!frame->Parse(reader) || frame->GetTextID() == nullptr || name != frame->GetTextID()) return nullptr;
  return frame;
}
}  // namespace

std::string NameVersion22Frames(ID3_Tag& tag, size_t firstNewFrame) {
  std::vector<ID3_Frame*> unnamed;
  {
    LibraryIterator frames = IterateFrames(tag);
    size_t index = 0;
    while (ID3_Frame* frame = frames->GetNext())
      if (index++ >= firstNewFrame && frame->GetID() == ID3FID_NOFRAME && frame->GetSpec() < ID3V2_3_0)
        unnamed.push_back(frame);
  }
  std::string unsafe;
  for (ID3_Frame* frame : unnamed) {
    const char* id = frame->GetTextID();
    std::string_view name = CommonName(id ? id : "");
    const ID3_Field* data = frame->GetField(ID3FN_DATA);
    std::unique_ptr<ID3_Frame> renamed = name.empty() || data == nullptr ? nullptr : RenamedFrame(name, *data);
    if (!renamed) {
      if (unsafe.empty()) unsafe = std::string("an ID3v2.2 frame (") + (id ? id : "") + ") that has no ID3v2.3 name";
      continue;
    }
    PutInPlaceOf(tag, *frame, renamed.release());
    delete frame;
  }
  return unsafe;
}
