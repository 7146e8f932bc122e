// What tells a reader that the registry may have changed since it last looked: the writes
// of this process, counted as they are made, and the state of the store files on disk, by
// which other processes' commits show.
#pragma once
#include <cstdint>
#include <string>

namespace quenbrook::registry {

// Counts one change (a write, a transaction's call or its end) made by this process.
void noteStoreChange();
// How many changes this process has made so far.
uint64_t storeChanges();

// The stores' names and, for each file of theirs (the store, its write-ahead log), its
// identity, size and time of change, and which file each store's class index is: equal
// signatures mean no other process changed the classes in between, short of a rewrite in
// the same clock tick at the same size by a writer that does not keep the index.
std::string storeFilesSignature();
// The same for the one store at `path`.
std::string storeFileSignature(const std::string& path);

}  // namespace quenbrook::registry
