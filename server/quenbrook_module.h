// The server module: the process-wide module object with the lock count that every
// automation object holds while it lives.
#pragma once
#include <atlbase.h>

class CQuenbrookModule : public CAtlModule {};

extern CQuenbrookModule _AtlModule;
