// Statuses as the host prints them: in hex with their documented name when it has one.
#pragma once
#include <ole2.h>

#include <string>

// "0x80040154 (REGDB_E_CLASSNOTREG)", or just the hex for a status without a known name.
std::string StatusWithName(HRESULT status);
