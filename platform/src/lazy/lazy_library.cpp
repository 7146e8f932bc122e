#include "lazy_library.h"

#include <dlfcn.h>

namespace quenbrook::lazy {

void* LazyLibrary::handle() {
  std::call_once(once_, [this] { handle_ = dlopen(soname_, RTLD_NOW | RTLD_LOCAL); });
  return handle_;
}

void* LazyLibrary::symbol(const char* name) {
  void* library = handle();
  return library ? dlsym(library, name) : nullptr;
}

}  // namespace quenbrook::lazy
