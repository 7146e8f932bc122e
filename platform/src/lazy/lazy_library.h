// Libraries only some commands need (SQLite for the registry store, libffi for dynamic
// calls), loaded on their first use instead of at start-up: the platform defines the few
// functions it calls of each itself, hidden, and each finds the library's own on its first
// call. A process that only looks classes up through the registry's class index loads
// neither.
#pragma once
#include <mutex>

namespace quenbrook::lazy {

// One library by its soname, opened once per process on first use.
class LazyLibrary {
 public:
  explicit LazyLibrary(const char* soname) : soname_(soname) {}
  // Whether the library could be opened (it is opened now if it was not yet).
  bool available() { return handle() != nullptr; }
  // The address of `name` in the library; null when the library or the name is missing.
  void* symbol(const char* name);

 private:
  void* handle();
  const char* soname_;
  std::once_flag once_;
  void* handle_ = nullptr;
};

// Calls the library's function `name`, of the type of the platform's stand-in `Own`,
// looked up once.
template <auto Own, class... Args>
auto Forward(LazyLibrary& library, const char* name, Args... args) {
  using Function = decltype(Own);
  static const Function real = reinterpret_cast<Function>(library.symbol(name));
  return real(args...);
}

}  // namespace quenbrook::lazy
