// Shared helpers of the registry tests: a fresh store per test, keys that close
// themselves, and a logical dump of the whole store.
#pragma once
#include <qbplatform.h>
#include <windows.h>

#include <string>

namespace registry_test {

// The directory this test's store lives in (removed after the test).
std::string testDirectory();
// The store files the environment names for this test: the user's and the machine's.
std::string storeFile();
std::string machineStoreFile();

class Key {
 public:
  Key() = default;
  explicit Key(HKEY h) : h_(h) {}
  ~Key() { reset(); }
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  HKEY* out() {
    reset();
    return &h_;
  }
  HKEY get() const { return h_; }
  HKEY release() {
    HKEY h = h_;
    h_ = nullptr;
    return h;
  }
  operator HKEY() const { return h_; }
  void reset() {
    if (h_) RegCloseKey(h_);
    h_ = nullptr;
  }

 private:
  HKEY h_ = nullptr;
};

// Creates (or opens) a key with all access; fails the test when that fails.
LONG create(HKEY root, const char16_t* path, Key& key, REGSAM access = KEY_ALL_ACCESS);
LONG setString(HKEY key, const char16_t* name, const char16_t* value);
// The string value, or "<status>" when it cannot be read.
std::u16string readString(HKEY key, const char16_t* name);

// Every key and value of both hives, one line each, in enumeration order.
std::string dump();

void writeFile(const std::string& path, const std::string& bytes);

}  // namespace registry_test
