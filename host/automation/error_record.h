// The error record a member leaves in an Invoke's EXCEPINFO, taken out of it, and in words.
#pragma once
#include <qbplatform.h>
#include <oaidl.h>
#include <oleauto.h>

#include <string>

struct ErrorRecord {
  WORD code = 0;       // the record's 16-bit code (wCode)
  HRESULT status = 0;  // scode: the member's own status, 0 for a record made from a code
  OleString source, description, helpFile;
  DWORD helpContext = 0;
  // The status of the failure: the record's own, else DISP_E_EXCEPTION.
  HRESULT Cause() const { return status ? status : DISP_E_EXCEPTION; }
};

// The record in `excep`, after its deferred fill-in; the BSTRs are freed and left null, so
// `excep` holds nothing more to free.
ErrorRecord TakeErrorRecord(EXCEPINFO& excep);

// "source: description", either of them alone, or empty (UTF-8).
std::string ErrorRecordText(const ErrorRecord& record);
