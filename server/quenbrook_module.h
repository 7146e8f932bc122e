// The server module: the module object with the lock count that every automation object
// holds while it lives, and the class-object registry with the object map.
#pragma once
#include <atlbase.h>

class CQuenbrookModule : public CAtlDllModuleT<CQuenbrookModule> {};

extern CQuenbrookModule _AtlModule;
