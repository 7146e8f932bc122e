// The loader's table of modules: every handle LoadLibrary, LoadLibraryEx or GetModuleHandle
// gave out stands for one record here, valid until its last FreeLibrary.
#pragma once
#include <link.h>
#include <qbplatform.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "resource_directory.h"

struct ModuleRecord {
  enum class Kind { Program, Code, Data };
  Kind kind = Kind::Code;
  void* library = nullptr;  // the dlopen handle of a program or code module
  link_map* map = nullptr;
  std::string path;  // native absolute path
  int references = 1;
  PLATFORM_DLL_ENTRY entry = nullptr;
  std::vector<uint8_t> file;  // a data module's file
  // Parsed on first use; the entries point into the module's memory or `file`.
  bool resourcesRead = false;
  std::vector<ResourceEntry> resources;
};

// The loader lock: held around every change of the table and around entry-point calls, as
// the documented loader does. Recursive, so an entry point may call the loader.
std::recursive_mutex& LoaderLock();

// The record a handle stands for, or null (last error ERROR_INVALID_HANDLE). A null handle
// stands for the program. The loader lock must be held.
ModuleRecord* RecordOf(HMODULE module);
HMODULE HandleOf(const ModuleRecord* record);

// Entry points registered by modules' constructor functions, by the module they are in.
void RememberEntry(link_map* map, PLATFORM_DLL_ENTRY entry);
PLATFORM_DLL_ENTRY TakeEntry(link_map* map);

// The record of a module the system loader opened directly, made by its constructor
// function while the dynamic loader holds its own lock (so the loader lock is not taken
// here): it joins the table the next time the table is looked at.
void AdoptRecord(std::unique_ptr<ModuleRecord> record);
// The record of a module whose entry point refused: kept for good, so its handle never
// comes to name another module.
void RetireRecord(std::unique_ptr<ModuleRecord> record);

// Table changes; the loader lock must be held.
ModuleRecord* AddRecord(std::unique_ptr<ModuleRecord> record);
ModuleRecord* FindCodeRecord(link_map* map);
ModuleRecord* FindCodeRecordByName(const std::string& nativeName);
void RemoveRecord(ModuleRecord* record);

// The bytes of a regular file of a sane size; nullopt otherwise (never blocks on a FIFO).
std::optional<std::vector<uint8_t>> ReadModuleFile(const std::string& path);

// The module's resources, read on first use (the loader lock must be held).
const std::vector<ResourceEntry>& ResourcesOf(ModuleRecord& record);
