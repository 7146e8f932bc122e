// Where the host's tag objects come from: the server registered for the class with the
// ProgID Quenbrook.VellumTag, per user or machine-wide, activated through the platform.
#pragma once
#include <string>

#include "Quenbrook_h.h"

// Initialises the component runtime on this thread.
HRESULT StartServer();
// Frees the server module when nothing of it is in use any more, and leaves the runtime.
void StopServer();

HRESULT CreateTagObject(IVellumTag** tag);
// What to tell the user when CreateTagObject failed with `status`.
std::string CreationFailureText(HRESULT status);
// What makes the registry store unusable (damaged, not a store, a folder), in words with its
// path; empty when it can be used.
std::string StoreProblem();

// The directory of the host executable, where the module installed with it lies.
std::string ExecutableDirectory();
