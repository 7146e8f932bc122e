/*
 * Keeps the records behind module handles and reads a module's resources when they are first asked
 * for. Callers hold the loader lock around the table, while the entry lock covers registered entry
 * points and adopted records, which arrive from constructor functions. The entry lock is taken
 * inside the loader lock, so code holding it must not take the loader lock or call the dynamic
 * loader. Records live on the heap, so their addresses, from which handles are made, stay put as
 * the table grows.
 */
#include "module_table.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>

#include "elf_section.h"
#include "resource_format.h"

namespace {

// Registrations are taken under their own lock: a constructor function registers while the
// dynamic loader holds its own lock, which must never wait for the loader lock here.
std::mutex& EntryLock() {
  // Allocated once and never freed, like the other containers here: constructor functions of other
  // modules may call in before ordinary globals of this file were set up, and code running at exit
  // may still need them.
  static auto* lock = new std::mutex();
  return *lock;
}
std::map<link_map*, PLATFORM_DLL_ENTRY>& Entries() {
  static auto* entries = new std::map<link_map*, PLATFORM_DLL_ENTRY>();
  return *entries;
}
// Records of modules opened by the system loader directly, not yet in the table (EntryLock).
std::vector<std::unique_ptr<ModuleRecord>>& Adopted() {
  static auto* adopted = new std::vector<std::unique_ptr<ModuleRecord>>();
  return *adopted;
}

// The table; the loader lock is held. Adopted records join it first.
std::vector<std::unique_ptr<ModuleRecord>>& Records() {
  static auto* records = new std::vector<std::unique_ptr<ModuleRecord>>();
  std::lock_guard<std::mutex> hold(EntryLock());
  for (auto& adopted : Adopted()) records->push_back(std::move(adopted));
  Adopted().clear();
  return *records;
}

std::string ProgramPath() {
  char buffer[PATH_MAX + 1];
  ssize_t length = readlink("/proc/self/exe", buffer, PATH_MAX);
  return length > 0 ? std::string(buffer, static_cast<size_t>(length)) : std::string();
}

ModuleRecord* ProgramRecord() {
  for (auto& record : Records())
    if (record->kind == ModuleRecord::Kind::Program) return record.get();
  auto record = std::make_unique<ModuleRecord>();
  record->kind = ModuleRecord::Kind::Program;
  record->library = dlopen(nullptr, RTLD_NOW);
  if (record->library != nullptr) dlinfo(record->library, RTLD_DI_LINKMAP, &record->map);
  record->path = ProgramPath();
  return AddRecord(std::move(record));
}

// At most this much of a file is read to find its resources.
constexpr size_t kLargestModuleFile = size_t{512} << 20;

}  // namespace

std::optional<std::vector<uint8_t>> ReadModuleFile(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat info;
  std::optional<std::vector<uint8_t>> bytes;
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && static_cast<uint64_t>(info.st_size) <= kLargestModuleFile) {
    std::vector<uint8_t> data(static_cast<size_t>(info.st_size));
    size_t done = 0;
    while (done < data.size()) {
      ssize_t n = read(fd, data.data() + done, data.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    // A file that shrank or failed to read midway leaves done short of the size, and the answer
    // stays nullopt rather than a partial file.
    if (done == data.size()) bytes = std::move(data);
  }
  close(fd);
  return bytes;
}

namespace {

// Whether [address, address + size) lies in a readable loaded segment of the module.
struct SegmentQuery {
  const link_map* map;
  uint64_t address, size;
  bool found;
};
int CheckSegment(dl_phdr_info* info, size_t, void* data) {
  auto* query = static_cast<SegmentQuery*>(data);
  if (info->dlpi_addr != query->map->l_addr || std::strcmp(info->dlpi_name, query->map->l_name) != 0) return 0;
  for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[i];
    if (segment.p_type != PT_LOAD || (segment.p_flags & PF_R) == 0) continue;
    // Testing the size first keeps the last subtraction from wrapping. For a segment at 0x1000
    // with 0x500 file bytes, address 0x1400 passes with size 0x100 (0x400 <= 0x400) and fails with
    // 0x101.
    if (query->address >= segment.p_vaddr && query->size <= segment.p_filesz &&
        query->address - segment.p_vaddr <= segment.p_filesz - query->size)
      query->found = true;
  }
  return 1;
}

void ReadResources(ModuleRecord& record) {
  if (record.kind == ModuleRecord::Kind::Data) {
    std::optional<ElfSection> section = FindElfSection(record.file.data(), record.file.size(), qbrsrc::kSectionName);
    if (!section) return;
    // The entries point into record.file, so that vector must not change while they are in use.
    if (auto entries = ParseResourceDirectory(record.file.data() + section->fileOffset, section->size))
      record.resources = std::move(*entries);
    return;
  }
  // A loaded module's resources are read where the module lies in memory; only the place of
  // the section comes from its file.
  if (record.map == nullptr) return;
  std::optional<std::vector<uint8_t>> file = ReadModuleFile(record.path);
  if (!file) return;
  std::optional<ElfSection> section = FindElfSection(file->data(), file->size(), qbrsrc::kSectionName);
  if (!section || !section->allocated) return;
  // The file may have been replaced since the module was loaded, so the address it gives is tested
  // against the segments really mapped before anything is read there.
  SegmentQuery query{record.map, section->address, section->size, false};
  dl_iterate_phdr(&CheckSegment, &query);
  if (!query.found) return;
  const BYTE* bytes = reinterpret_cast<const BYTE*>(record.map->l_addr + section->address);
  if (auto entries = ParseResourceDirectory(bytes, section->size)) record.resources = std::move(*entries);
}

}  // namespace

std::recursive_mutex& LoaderLock() {
  static auto* lock = new std::recursive_mutex();
  return *lock;
}

// A data module's handle has its low bit set, as documented.
HMODULE HandleOf(const ModuleRecord* record) {
  // Records are aligned, so bit 0 of the address is free for the mark: a data record at 0x5000
  // gets handle 0x5001.
  auto value = reinterpret_cast<uintptr_t>(record);
  if (record->kind == ModuleRecord::Kind::Data) value |= 1;
  return reinterpret_cast<HMODULE>(value);
}

ModuleRecord* RecordOf(HMODULE module) {
  if (module == nullptr) return ProgramRecord();
  // The handle is only compared, not dereferenced, so a value that belongs to no record is refused
  // without touching memory through it.
  for (auto& record : Records())
    if (HandleOf(record.get()) == module) return record.get();
  SetLastError(ERROR_INVALID_HANDLE);
  return nullptr;
}

void RememberEntry(link_map* map, PLATFORM_DLL_ENTRY entry) {
  std::lock_guard<std::mutex> hold(EntryLock());
  Entries()[map] = entry;
}

PLATFORM_DLL_ENTRY TakeEntry(link_map* map) {
  std::lock_guard<std::mutex> hold(EntryLock());
  auto found = Entries().find(map);
  if (found == Entries().end()) return nullptr;
  PLATFORM_DLL_ENTRY entry = found->second;
  // Taken out so that a later module whose link_map gets the same address does not inherit this
  // entry point.
  Entries().erase(found);
  return entry;
}

void AdoptRecord(std::unique_ptr<ModuleRecord> record) {
  std::lock_guard<std::mutex> hold(EntryLock());
  Adopted().push_back(std::move(record));
}

void RetireRecord(std::unique_ptr<ModuleRecord> record) {
  static auto* retired = new std::vector<std::unique_ptr<ModuleRecord>>();
  std::lock_guard<std::mutex> hold(EntryLock());
  retired->push_back(std::move(record));
}

ModuleRecord* AddRecord(std::unique_ptr<ModuleRecord> record) {
  Records().push_back(std::move(record));
  return Records().back().get();
}

// The dynamic loader keeps one link_map per loaded object, so its address identifies a module
// whatever path opened it.
ModuleRecord* FindCodeRecord(link_map* map) {
  for (auto& record : Records())
    if (record->kind == ModuleRecord::Kind::Code && record->map == map) return record.get();
  return nullptr;
}

ModuleRecord* FindCodeRecordByName(const std::string& name) {
  bool bare = name.find('/') == std::string::npos;
  for (auto& record : Records()) {
    if (record->kind != ModuleRecord::Kind::Code) continue;
    if (record->path == name) return record.get();
    // A module at /opt/a/libx.so answers to the bare name libx.so. A path without a slash is
    // compared whole, as npos + 1 is 0. Of two modules with the same file name, the earlier in the
    // table wins.
    if (bare && record->path.substr(record->path.rfind('/') + 1) == name) return record.get();
  }
  return nullptr;
}

// Destroys the record, so pointers to it and to its resources are dead afterwards. It does not
// close the library; the caller must save that handle first.
void RemoveRecord(ModuleRecord* record) {
  auto& records = Records();
  records.erase(std::remove_if(records.begin(), records.end(), [&](auto& r) { return r.get() == record; }),
                records.end());
}

const std::vector<ResourceEntry>& ResourcesOf(ModuleRecord& record) {
  if (!record.resourcesRead) {
    // Set before reading, so that a module without usable resources is not read from disk again at
    // each call.
    record.resourcesRead = true;
    ReadResources(record);
  }
  return record.resources;
}
