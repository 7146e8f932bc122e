// Inside the platform library: which ANSI code page a thread's locale selects.
#pragma once
#include <windows.h>

namespace quenbrook::platform {

// The ANSI code page of the calling thread's locale (1252, or 65001 for LOCALE_PLATFORM_UTF8).
UINT ThreadAnsiCodePage();

}  // namespace quenbrook::platform
