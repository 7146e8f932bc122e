// Registering and unregistering a parsed script in the registry.
#pragma once
#include <ole2.h>

#include "script.h"

namespace quenbrook::registrar {

struct RunOptions {
  bool registering = true;
  // A root block HKCR goes to HKEY_CURRENT_USER\Software\Classes instead of the machine's.
  bool perUser = false;
};

// The whole script runs in one registry transaction: it waits for the store's write lock
// (HRESULT_FROM_WIN32(ERROR_BUSY) past the busy timeout) and is committed only when every
// block succeeded. On failure it is rolled back, so the store is as before the script, and
// the failing call's status is returned.
HRESULT RunScript(const Script& script, const RunOptions& options);

}  // namespace quenbrook::registrar
