// Fuzz target: a tag object links a file holding the input bytes (through the read without
// the lock), the seven properties and the count are read as a reading host reads them (no
// frame handed out, answered from the server's frame table where it can) and compared with
// those of a second tag that parsed the library's frames first, then every frame, field and
// property, the tag is saved without padding into the same file, and the saved file is
// linked (under the lock) and read again. Any crash, sanitizer report, leak or difference
// between the two tags' reads is a finding.
#include <dirent.h>
#include <fcntl.h>
#include <qbplatform.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "io/consistent_read.h"
#include "tag/vellum_tag.h"

namespace {
// Each input goes into a file of this process's own, named after its process ID, which
// exists only while the input is being linked and saved. A run that ends without its exit
// handlers (libFuzzer ends a timed-out or crashed run with _Exit, the OOM killer or a signal
// ends it at once) can leave one behind; every process removes those of processes that are
// gone when it starts, and the writer's temporaries beside them.
constexpr char kPrefix[] = "quenbrook-fuzz-";
std::string g_directory;
std::string g_path;
CComBSTR* g_pathName = nullptr;

void RemoveInputFile() {
  if (!g_path.empty()) unlink(g_path.c_str());
}

// A memory-backed temporary directory when the machine has one, so inputs never touch a disk.
std::string TempDirectory() {
  for (const char* candidate : {"/dev/shm", static_cast<const char*>(std::getenv("TMPDIR")), "/tmp"})
    if (candidate != nullptr && access(candidate, W_OK) == 0) return candidate;
  return ".";
}

// The process ID in a name this target made ("quenbrook-fuzz-PID.mp3", or a hidden
// temporary beginning ".quenbrook-fuzz-PID."), or 0.
pid_t OwnerOf(const char* name) {
  if (name[0] == '.') ++name;
  if (std::strncmp(name, kPrefix, sizeof kPrefix - 1) != 0) return 0;
  char* end = nullptr;
  long pid = std::strtol(name + sizeof kPrefix - 1, &end, 10);
  return pid > 0 && end != nullptr && *end == '.' ? static_cast<pid_t>(pid) : 0;
}

void RemoveFilesOfEndedRuns() {
  DIR* directory = opendir(g_directory.c_str());
  if (directory == nullptr) return;
  while (dirent* entry = readdir(directory)) {
    pid_t owner = OwnerOf(entry->d_name);
    if (owner == 0 || owner == getpid() || kill(owner, 0) == 0 || errno != ESRCH) continue;
    unlinkat(dirfd(directory), entry->d_name, 0);
  }
  closedir(directory);
}

bool WriteInput(const uint8_t* data, size_t size) {
  int fd = open(g_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < size) {
    ssize_t wrote = write(fd, data + done, size - done);
    if (wrote <= 0) break;
    done += static_cast<size_t>(wrote);
  }
  close(fd);
  return done == size;
}

CComPtr<IVellumTag> NewTag() {
  CComPtr<IVellumTag> tag;
  CVellumTag::_CreatorClass::CreateInstance(nullptr, IID_IVellumTag, reinterpret_cast<void**>(&tag));
  return tag;
}

// Text items are capped so a frame of thousands of NUL-separated values stays fast.
constexpr LONG kMaxTextItems = 64;
// Field types the library knows, and the first one it does not.
constexpr int kFieldTypes = 25;

void ReadField(IVellumField* field) {
  LONG items = 0;
  field->get_NumTextItems(&items);
  for (LONG item = 1; item <= items && item <= kMaxTextItems; ++item) {
    CComBSTR text;
    field->get_Text(item, &text);
  }
  CComBSTR beyond;
  field->get_Text(items + 1, &beyond);
  LONG number = 0;
  field->get_Long(&number);
  VARIANT binary;
  VariantInit(&binary);
  field->get_Binary(&binary);
  VariantClear(&binary);
}

// Searches walk every frame, so only this many frames are searched for: a tag of hundreds of
// frames would otherwise cost each input seconds.
constexpr LONG kSearchedFrames = 16;

void ReadFrame(IVellumTag* tag, IVellumFrame* frame, bool search) {
  eID3FrameTypes id = ID3_NOFRAME;
  frame->get_ID(&id);
  CComBSTR name;
  frame->get_FrameName(&name);
  VARIANT_BOOL compressed = VARIANT_FALSE;
  frame->get_Compressed(&compressed);
  for (int type = 0; type < kFieldTypes; ++type) {
    CComPtr<IVellumField> field;
    if (SUCCEEDED(frame->get_Field(static_cast<eID3FieldTypes>(type), &field)) && field) ReadField(field);
  }
  if (!search) return;
  // Searches for this frame's ID, by fields it may or may not have; nothing is created.
  CComPtr<IVellumFrame> found;
  tag->FindFrame(id, VARIANT_FALSE, &found);
  found.Release();
  tag->FindFrameINT32(id, ID3_FIELD_COUNTER, 0, VARIANT_FALSE, &found);
  found.Release();
  CComBSTR needle(OLESTR("x"));
  tag->FindFrameString(id, ID3_FIELD_TEXT, needle, VARIANT_FALSE, &found);
  found.Release();
  tag->FindFrameString(id, ID3_FIELD_EMAIL, needle, VARIANT_FALSE, &found);
}

void ReadProperties(IVellumTag* tag) {
  VARIANT_BOOL flag = VARIANT_FALSE;
  tag->get_HasV1Tag(&flag);
  tag->get_HasV2Tag(&flag);
  tag->get_HasLyrics(&flag);
  tag->get_HasChanged(&flag);
  for (auto getter : {&IVellumTag::get_Artist, &IVellumTag::get_Album, &IVellumTag::get_Title, &IVellumTag::get_Comment,
                      &IVellumTag::get_Year, &IVellumTag::get_VersionString}) {
    CComBSTR text;
    (tag->*getter)(&text);
  }
  LONG number = 0;
  tag->get_Genre(&number);
  tag->get_Track(&number);
  DATE date = 0;
  tag->get_LastPlayed(&date);
  tag->get_TagCreated(&date);
  double volume = 0;
  tag->get_PercentVolumeAdjust(&volume);
  for (const OLECHAR* email : {OLESTR(""), OLESTR("x@example.org")}) {
    CComBSTR address(email);
    tag->get_PlayCount(address, &number);
    SHORT popularity = 0;
    tag->get_Popularity(address, &popularity);
  }
}

void ReadEnumeration(IVellumTag* tag) {
  CComPtr<IUnknown> unknown;
  if (FAILED(tag->get__NewEnum(&unknown)) || !unknown) return;
  CComPtr<IEnumVARIANT> items;
  if (FAILED(unknown->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&items))) || !items) return;
  for (;;) {
    VARIANT item;
    VariantInit(&item);
    ULONG fetched = 0;
    HRESULT hr = items->Next(1, &item, &fetched);
    VariantClear(&item);
    if (hr != S_OK || fetched != 1) break;
  }
}

// What a host that only reads the tag asks for, and what it was told.
struct ReaderView {
  std::u16string texts[5];
  HRESULT statuses[8] = {};
  LONG genre = 0, track = 0, count = 0;
  bool operator==(const ReaderView&) const = default;
};

ReaderView ReadAsAReader(IVellumTag* tag) {
  ReaderView view;
  size_t next = 0;
  for (auto getter : {&IVellumTag::get_Title, &IVellumTag::get_Artist, &IVellumTag::get_Album, &IVellumTag::get_Comment,
                      &IVellumTag::get_Year}) {
    CComBSTR text;
    view.statuses[next] = (tag->*getter)(&text);
    if (text) view.texts[next].assign(reinterpret_cast<const char16_t*>(text.m_str), text.Length());
    ++next;
  }
  view.statuses[next++] = tag->get_Genre(&view.genre);
  view.statuses[next++] = tag->get_Track(&view.track);
  view.statuses[next++] = tag->get_Count(&view.count);
  return view;
}

// The input was written a moment ago: a clock an hour ahead lets the first link take the
// read without the lock, as it does for a file not changed just now.
struct timespec AnHourAhead() {
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME_COARSE, &now);
  now.tv_sec += 3600;
  return now;
}

void ReadAll(IVellumTag* tag) {
  LONG count = 0;
  tag->get_Count(&count);
  for (LONG index = 0; index < count; ++index) {
    CComPtr<IVellumFrame> frame;
    if (SUCCEEDED(tag->get_Item(index, &frame)) && frame) ReadFrame(tag, frame, index < kSearchedFrames);
  }
  CComPtr<IVellumFrame> past;
  tag->get_Item(count, &past);
  ReadProperties(tag);
  ReadEnumeration(tag);
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_directory = TempDirectory();
  g_path = g_directory + "/" + kPrefix + std::to_string(getpid()) + ".mp3";
  RemoveFilesOfEndedRuns();
  std::atexit(RemoveInputFile);
  // Error records name their class through the registry: never the user's store. This one
  // is never created (nothing here writes the registry), so it reads as empty.
  setenv("QUENBROOK_REGISTRY", "/nonexistent/quenbrook-fuzz/registry.db", 0);
  setenv("QUENBROOK_MACHINE_REGISTRY", "/nonexistent/quenbrook-fuzz/machine-registry.db", 0);
  std::u16string wide(g_path.begin(), g_path.end());  // the path is ASCII
  g_pathName = new CComBSTR(wide.c_str());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!WriteInput(data, size)) {
    RemoveInputFile();
    return 0;
  }
  {
    CComPtr<IVellumTag> tag = NewTag();
    if (!tag) return 0;
    CComPtr<IVellumTag> parsed = NewTag();
    if (!parsed) return 0;
    SetReadStartClock(&AnHourAhead);
    tag->Link(*g_pathName);
    parsed->Link(*g_pathName);
    SetReadStartClock(nullptr);
    // The reads a Link answers from the server's own frame table before the library's
    // parse are those of the library's frames (which HasChanged makes the other tag parse).
    const ReaderView lazy = ReadAsAReader(tag);
    VARIANT_BOOL changed = VARIANT_FALSE;
    parsed->get_HasChanged(&changed);
    if (!(ReadAsAReader(parsed) == lazy)) std::abort();
    parsed.Release();
    ReadAll(tag);
    // The write path: without padding the tag always differs from what was read, so a
    // save renders and writes whenever the server considers the tag safe to rewrite.
    tag->put_Padding(VARIANT_FALSE);
    tag->SaveV2Tag();
  }
  {
    CComPtr<IVellumTag> again = NewTag();
    if (again) {
      again->Link(*g_pathName);
      ReadAll(again);
    }
  }
  RemoveInputFile();
  SetErrorInfo(0, nullptr);
  return 0;
}
