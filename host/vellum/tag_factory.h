// Where the host's tag objects come from.
#pragma once
#include "Quenbrook_h.h"

HRESULT CreateTagObject(IVellumTag** tag);
