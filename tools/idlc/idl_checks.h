// The checks that need the whole description: names resolve, nothing is declared twice,
// no dispatch identifier is used twice for the same kind of access.
#pragma once
#include "idl_model.h"

namespace idl {

// Resolves named types, base interfaces and coclass interfaces in place. Throws IdlError.
void ResolveAndCheck(Module& module);

}  // namespace idl
