// Every test of every test program runs against a registry store of its own in a fresh
// temporary directory (QUENBROOK_REGISTRY, and QUENBROOK_MACHINE_REGISTRY for the machine's
// store), never the user's or the machine's. The program refuses to run a test when the
// variables do not name such stores.
#pragma once
#include <string>

namespace test_registry {

// The temporary directory of the running test (removed after it), and its store files.
std::string Directory();
std::string StoreFile();
std::string MachineStoreFile();

}  // namespace test_registry
