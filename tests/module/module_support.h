// Helpers for tests that load the real server module by path.
#pragma once
#include <ole2.h>

#include <string>

#include "Quenbrook_h.h"
#include "support/loaded_module.h"
#include "support/utf16.h"

std::string ModulePath();
std::u16string WideModulePath();
// A file next to the module in the build's output directory.
std::u16string WideOutputFile(const std::string& name);
std::string RefusingModulePath();
