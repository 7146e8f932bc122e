// Where the host's tag objects come from: the server module Quenbrook.so in the host
// executable's own directory, activated through the platform.
#pragma once
#include "Quenbrook_h.h"

// Initialises the component runtime on this thread and names the server module for the
// tag class. The module is looked for next to the executable, never in the current directory.
HRESULT StartServer();
// Frees the server module when nothing of it is in use any more, and leaves the runtime.
void StopServer();

HRESULT CreateTagObject(IVellumTag** tag);
