// Messages of the module's string table.
#pragma once
#include <windows.h>

// Copies message `id` into `buffer` (at most `capacity` characters with the terminator);
// answers the number of characters copied, 0 when the table has no such message.
int LoadModuleString(UINT id, WCHAR* buffer, int capacity) noexcept;
