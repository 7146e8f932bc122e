// Every test of every test program runs against a registry store of its own in a fresh
// temporary directory (QUENBROOK_REGISTRY), never the user's. The program refuses to run a
// test when the variable does not name such a store.
#pragma once
#include <string>

namespace test_registry {

// The temporary directory of the running test (removed after it), and its store file.
std::string Directory();
std::string StoreFile();

}  // namespace test_registry
