// Statuses in words: the documented name of each status the platform and its servers
// answer, and the system's message for it as Windows words it. One table for both hosts.
#pragma once
#include <ole2.h>

#include <string>

// "0x8000FFFF".
std::string StatusHex(HRESULT status);
// "REGDB_E_CLASSNOTREG"; null for a status the table does not name.
const char* StatusName(HRESULT status);
// "Class not registered"; null for a status without a message in the table.
const char* StatusMessage(HRESULT status);
