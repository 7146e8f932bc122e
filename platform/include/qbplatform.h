// What this platform layer offers beyond the documented API: the services that the
// documented platform provides implicitly (how file names reach the file system, which
// locale selects UTF-8 as the ANSI code page, how a failure a catch-all answers is traced).
// Nothing here exists on the documented platform; code that uses it keeps that use in one
// place.
#pragma once
#include "windows.h"
#include "wtypes.h"

// C linkage whatever the API macros carry: on a real runtime they do not.
#ifdef __cplusplus
extern "C" {
#endif

// A thread locale whose ANSI code page is UTF-8 (65001). Every other locale of the
// platform has Windows-1252 as its ANSI code page.
#define LOCALE_PLATFORM_UTF8 LOCALE_CUSTOM_UNSPECIFIED

// File names. On this platform a wide file name reaches the file system as its UTF-8 form;
// an 8-bit file name is text in the calling thread's ANSI code page and is converted to
// UTF-8 first. The result is a NUL-terminated native path in a buffer of `cbBuffer` bytes.
// Returns the length of the path without its NUL, 0 when the name is null or cannot be
// converted (last error ERROR_NO_UNICODE_TRANSLATION or ERROR_INVALID_PARAMETER), or the
// size needed, NUL included, when the buffer is too small (last error
// ERROR_INSUFFICIENT_BUFFER); with a zero buffer size it returns that size.
//
// A native name that is not valid UTF-8 (a Latin-1 name, say) has a wide form too: every byte
// that is not part of a valid UTF-8 sequence stands as the lone low surrogate U+DC00 + byte
// (U+DC80..U+DCFF), which PlatformNativeFileNameW turns back into that byte. Each native name
// has exactly one wide form: a wide name holding any other unpaired surrogate, or escaped
// bytes that would read as UTF-8, is refused (ERROR_NO_UNICODE_TRANSLATION).
WINBASEAPI int WINAPI PlatformNativeFileNameW(LPCWSTR lpFileName, LPSTR lpBuffer, int cbBuffer);
WINBASEAPI int WINAPI PlatformNativeFileNameA(LPCSTR lpFileName, LPSTR lpBuffer, int cbBuffer);
// The wide form of a native name (what a host hands the server for a name it got from the
// system, such as a command-line argument): UTF-8 decoded, other bytes escaped as above.
// Returns the length without the NUL, 0 for a null or empty name (ERROR_INVALID_PARAMETER),
// or the size needed in characters, NUL included, when `cchBuffer` is 0 or too small (last
// error ERROR_INSUFFICIENT_BUFFER when too small).
WINBASEAPI int WINAPI PlatformWideFileName(LPCSTR lpNativeName, LPWSTR lpBuffer, int cchBuffer);

// ---- Failure trace ----
// With QUENBROOK_TRACE=1 in the environment (read once, on the first call), each failure a
// catch-all turns into an answer is printed to standard error as one line, written at once:
// "quenbrook: <where> failed: <answer>: <reason>". The platform's own functions trace what
// their work throws, with the function's name, the answer it gives and the exception's
// what() ("unknown exception" for one of no known type); the component library's creators
// and the server above trace theirs through the same line. Without the variable nothing is
// printed. Null strings print as "?" (reason: "no reason given").
WINBASEAPI BOOL WINAPI PlatformFailureTraceOn(void);
WINBASEAPI void WINAPI PlatformTraceFailure(LPCSTR lpWhere, LPCSTR lpAnswer, LPCSTR lpReason);

// ---- Registry store ----
// The registry lives in two SQLite databases. HKEY_CURRENT_USER is in the user's store: the
// file named by the environment variable QUENBROOK_REGISTRY, else
// $XDG_DATA_HOME/quenbrook/registry.db, else ~/.local/share/quenbrook/registry.db.
// HKEY_LOCAL_MACHINE is in the machine's store: the file QUENBROOK_MACHINE_REGISTRY names,
// else QUENBROOK_MACHINE_REGISTRY_DEFAULT, readable by every user and written by those who
// may write the file (root). HKEY_CLASSES_ROOT reads the user's classes first, then the
// machine's. The locations are looked up again on every call. A store is created by the
// first write (a user's: directory 0700, file 0600; the machine's: 0755 and 0644, with a
// rollback journal, which readers need no write access for); a missing store reads as an
// empty registry. Its SQLite application_id is 0x51427267 ("QBrg") and its
// user_version (schema version) is 1; any other file there answers ERROR_BADDB and is
// left untouched. A folder there answers ERROR_DIRECTORY_NOT_SUPPORTED: the store is a file.
#define QUENBROOK_REGISTRY_APPLICATION_ID 0x51427267
#define QUENBROOK_REGISTRY_SCHEMA_VERSION 1
#define QUENBROOK_REGISTRY_DEFAULT_BUSY_TIMEOUT 5000
#define QUENBROOK_MACHINE_REGISTRY_DEFAULT "/var/lib/quenbrook/registry.db"

// ---- Registry store: test hooks ----
// Makes the nth row-changing statement from now on fail as an I/O failure (1 = the next
// one); 0 cancels. The registry call that meets it answers ERROR_REGISTRY_IO_FAILED.
WINBASEAPI void WINAPI PlatformRegistryFailNthWrite(DWORD nth);
// How long a registry call waits for the store's write lock, in milliseconds, before it
// answers ERROR_BUSY. 0 restores the default.
WINBASEAPI void WINAPI PlatformRegistrySetBusyTimeout(DWORD milliseconds);

// ---- Module entry points ----
// A shared object has no entry point the dynamic loader calls with a reason and a handle,
// so a module that wants one registers it from a constructor function, which runs while
// LoadLibrary opens it. The platform finds the module from the function's address. LoadLibrary
// then calls it with DLL_PROCESS_ATTACH; when it answers FALSE the platform calls it with
// DLL_PROCESS_DETACH, unloads the module and LoadLibrary fails with ERROR_DLL_INIT_FAILED.
// FreeLibrary calls it with DLL_PROCESS_DETACH before the module is unloaded.
// A module the system loader opens without LoadLibrary (dlopen, or a program's dependency)
// gets its handle all the same: the registration, made while no LoadLibrary of this thread is
// opening a module, gives the module a handle at once and calls the entry point with
// DLL_PROCESS_ATTACH from there. Such a module stays loaded until the process ends (the
// platform holds a reference of its own; LoadLibrary and FreeLibrary count on top of it);
// when its entry point answers FALSE it gets no handle.
typedef BOOL(WINAPI* PLATFORM_DLL_ENTRY)(HINSTANCE hInstance, DWORD dwReason, LPVOID lpReserved);
WINBASEAPI void WINAPI PlatformRegisterModuleEntry(PLATFORM_DLL_ENTRY entry);

// ---- In-process servers ----
// Until class registration is read from the registry, a host names the module file of a
// class directly: CoGetClassObject and CoCreateInstance with CLSCTX_INPROC_SERVER load that
// module (once per process) and ask its DllGetClassObject. The table is process-wide; a null
// path removes the class. Answers S_OK, E_INVALIDARG or E_OUTOFMEMORY.
WINOLEAPI PlatformRegisterInprocServer(REFCLSID rclsid, LPCWSTR lpModulePath);

// ---- The registrar ----
// Makes a registrar (atliface.h), with one reference. With PLATFORM_REGISTRAR_PER_USER a
// script's root block HKCR goes to HKEY_CURRENT_USER\Software\Classes; without it, to
// HKEY_LOCAL_MACHINE\Software\Classes. HKCU and HKLM blocks go where they say.
struct IRegistrar;
#define PLATFORM_REGISTRAR_PER_USER 0x00000001
WINOLEAPI PlatformCreateRegistrar(DWORD dwFlags, IRegistrar** ppRegistrar);

// ---- Registry store: where it is ----
// The native path of the store file the environment names right now, NUL-terminated, in a
// buffer of nSize bytes. Returns its length without the NUL; the size needed, NUL included,
// when the buffer is too small; 0 when no location can be named.
WINBASEAPI DWORD WINAPI PlatformRegistryStorePath(LPSTR lpBuffer, DWORD nSize);
// The same for the machine's store.
WINBASEAPI DWORD WINAPI PlatformMachineRegistryStorePath(LPSTR lpBuffer, DWORD nSize);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
#include <string>
// The wide strings of the server and its hosts: strings of whatever OLECHAR is on the
// runtime they are built for (literals are OLESTR("...")).
using OleString = std::basic_string<OLECHAR>;

#include <exception>
// The reason a failure trace gives for the exception being handled (call it only inside a
// handler): its what(), or "unknown exception" for one of no known type.
inline const char* PlatformCurrentExceptionReason() noexcept {
  try {
    throw;
  } catch (const std::exception& exception) {
    return exception.what();
  } catch (...) {
    return "unknown exception";
  }
}
#endif
