// Registering and unregistering the server: the AppID script, the class scripts of the
// object map and the type library, machine-wide or for the current user.
#pragma once
#include <ole2.h>

// The module's AppID in braces; the AppID script and the replacement "APPID" use it.
extern const OLECHAR kQuenbrookAppId[];

// The per-user flag: false when the module is loaded, set by DllInstall with "user", and
// kept until the module is unloaded.
void SetPerUserRegistration();
bool PerUserRegistration();

// The work of DllRegisterServer and DllUnregisterServer, on the calling thread as it is
// (the exports set and restore the thread locale around it).
HRESULT RegisterServerWork();
HRESULT UnregisterServerWork();
