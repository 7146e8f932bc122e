/*
 * Gives the paths of the two test modules, fixed at build time, and of files beside the real one.
 */
#include "module/module_support.h"

std::string ModulePath() { return QUENBROOK_MODULE_PATH; }
std::string RefusingModulePath() { return QUENBROOK_REFUSING_MODULE_PATH; }

std::u16string WideModulePath() { return Utf16FromUtf8(ModulePath()); }

std::u16string WideOutputFile(const std::string& name) {
  std::string path = ModulePath();
  return Utf16FromUtf8(path.substr(0, path.rfind('/') + 1) + name);
}
