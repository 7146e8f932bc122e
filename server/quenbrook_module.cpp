#include "server/quenbrook_module.h"

CQuenbrookModule _AtlModule;
