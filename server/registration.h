// Registering and unregistering the server: the AppID script, the class scripts of the
// object map and the type library, machine-wide or for the current user.
#pragma once
#include <ole2.h>

#include <functional>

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

// Runs the work in one registry transaction, the thread's current one while the work runs,
// so that the registrar's and the type library's own transactions are part of it: others see
// the store before or after the work, never in between. Committed when the work succeeds,
// rolled back otherwise. Inside a transaction of the caller's it is part of that one.
HRESULT InOneTransaction(const std::function<HRESULT()>& work) noexcept;
