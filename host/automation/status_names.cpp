/*
 * Puts HRESULTs into words for display. StatusName and StatusMessage each look the status up
 * through Find in one constant table and hand back a pointer into it, while StatusHex formats the
 * number without the table and so has an answer for a status the table does not list. The table is
 * never written, so the functions need no lock and no order of calls.
 */
#include "host/automation/status_names.h"

#include <cstdio>

namespace {
// Either text may be null independently of the other: REGDB_E_BADTHREADINGMODEL has a name and no
// message, the ERROR_WRITE_FAULT row a message and no name.
struct KnownStatus {
  HRESULT status;
  const char* name;
  const char* message;  // null where the hosts show none
};

// Win32 codes are listed in their HRESULT form, so ERROR_FILE_NOT_FOUND (2) is matched as
// 0x80070002 and a bare 2 is not found.
constexpr KnownStatus kStatuses[] = {
    {S_OK, "S_OK", nullptr},
    {E_FAIL, "E_FAIL", "Unspecified error"},
    {E_OUTOFMEMORY, "E_OUTOFMEMORY", "Not enough memory resources are available to complete this operation."},
    {E_INVALIDARG, "E_INVALIDARG", "The parameter is incorrect."},
    {E_UNEXPECTED, "E_UNEXPECTED", "Catastrophic failure"},
    {E_NOTIMPL, "E_NOTIMPL", "Not implemented"},
    {E_NOINTERFACE, "E_NOINTERFACE", "No such interface supported"},
    {E_POINTER, "E_POINTER", "Invalid pointer"},
    {E_ACCESSDENIED, "E_ACCESSDENIED", "General access denied error"},
    {DISP_E_EXCEPTION, "DISP_E_EXCEPTION", "Exception occurred."},
    {DISP_E_MEMBERNOTFOUND, "DISP_E_MEMBERNOTFOUND", "Member not found."},
    {DISP_E_UNKNOWNNAME, "DISP_E_UNKNOWNNAME", "Unknown name."},
    {DISP_E_TYPEMISMATCH, "DISP_E_TYPEMISMATCH", "Type mismatch."},
    {DISP_E_BADPARAMCOUNT, "DISP_E_BADPARAMCOUNT", "Invalid number of parameters."},
    {DISP_E_PARAMNOTOPTIONAL, "DISP_E_PARAMNOTOPTIONAL", "Parameter not optional."},
    {DISP_E_PARAMNOTFOUND, "DISP_E_PARAMNOTFOUND", "Parameter not found."},
    {DISP_E_OVERFLOW, "DISP_E_OVERFLOW", "Out of present range."},
    {DISP_E_NONAMEDARGS, "DISP_E_NONAMEDARGS", "Does not support named arguments."},
    {DISP_E_BADVARTYPE, "DISP_E_BADVARTYPE", "Bad variable type."},
    {REGDB_E_CLASSNOTREG, "REGDB_E_CLASSNOTREG", "Class not registered"},
    {REGDB_E_READREGDB, "REGDB_E_READREGDB", "Could not read key from registry"},
    {REGDB_E_BADTHREADINGMODEL, "REGDB_E_BADTHREADINGMODEL", nullptr},
    {CO_E_CLASSSTRING, "CO_E_CLASSSTRING", "Invalid class string"},
    {CO_E_DLLNOTFOUND, "CO_E_DLLNOTFOUND", "DLL for class not found"},
    {CO_E_ERRORINDLL, "CO_E_ERRORINDLL", nullptr},
    {CO_E_NOTINITIALIZED, "CO_E_NOTINITIALIZED", nullptr},
    {RPC_E_WRONG_THREAD, "RPC_E_WRONG_THREAD",
     "The application called an interface that was marshalled for a different thread."},
    {TYPE_E_REGISTRYACCESS, "TYPE_E_REGISTRYACCESS", nullptr},
    {TYPE_E_LIBNOTREGISTERED, "TYPE_E_LIBNOTREGISTERED", nullptr},
    {TYPE_E_CANTLOADLIBRARY, "TYPE_E_CANTLOADLIBRARY", nullptr},
    {HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), "ERROR_FILE_NOT_FOUND", nullptr},
    {HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), "ERROR_ACCESS_DENIED", nullptr},
    {HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER), "ERROR_INSUFFICIENT_BUFFER", nullptr},
    {HRESULT_FROM_WIN32(ERROR_BUSY), "ERROR_BUSY", nullptr},
    {HRESULT_FROM_WIN32(ERROR_BADDB), "ERROR_BADDB", nullptr},
    {HRESULT_FROM_WIN32(ERROR_DIRECTORY_NOT_SUPPORTED), "ERROR_DIRECTORY_NOT_SUPPORTED", nullptr},
    {HRESULT_FROM_WIN32(ERROR_REGISTRY_IO_FAILED), "ERROR_REGISTRY_IO_FAILED", nullptr},
    {HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND), "ERROR_MOD_NOT_FOUND", nullptr},
    {HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND), "ERROR_PROC_NOT_FOUND", nullptr},
    {HRESULT_FROM_WIN32(ERROR_WRITE_FAULT), nullptr, "The system cannot write to the specified device."},
};

// Scans from the top and stops at the first match, so the order of rows counts where two share a
// value: 0x80070005 is answered by the E_ACCESSDENIED row. The pointer stays valid for the life of
// the process.
const KnownStatus* Find(HRESULT status) {
  for (const KnownStatus& known : kStatuses)
    if (known.status == status) return &known;
  return nullptr;
}
}  // namespace

std::string StatusHex(HRESULT status) {
  char text[16];
  // HRESULT is signed and %X wants an unsigned int, hence the cast: -2147418113 prints as
  // 0x8000FFFF. Ten characters and the terminator fit in the 16.
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(status));
  return text;
}

const char* StatusName(HRESULT status) {
  const KnownStatus* known = Find(status);
  return known ? known->name : nullptr;
}

const char* StatusMessage(HRESULT status) {
  const KnownStatus* known = Find(status);
  return known ? known->message : nullptr;
}
