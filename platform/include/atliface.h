// The registrar's interface: runs registry scripts, from a string, a file or a module's
// resources, with named replacement values.
#pragma once
#include "oaidl.h"
#include "unknwn.h"

EXTERN_C const CLSID CLSID_Registrar;
EXTERN_C const IID IID_IRegistrar;

MIDL_INTERFACE("44EC053B-400F-11D0-9DCD-00A0C90391D3")
IRegistrar : public IUnknown {
  // %key% in a script stands for item; keys compare without regard to case.
  STDMETHOD(AddReplacement)(LPCOLESTR key, LPCOLESTR item) PURE;
  STDMETHOD(ClearReplacements)() PURE;
  // The script is the resource szID of type szType in the module file resFileName, which is
  // opened as data; an ID given as a number is MAKEINTRESOURCE text.
  STDMETHOD(ResourceRegisterSz)(LPCOLESTR resFileName, LPCOLESTR szID, LPCOLESTR szType) PURE;
  STDMETHOD(ResourceUnregisterSz)(LPCOLESTR resFileName, LPCOLESTR szID, LPCOLESTR szType) PURE;
  // The script is the text of a file in the calling thread's ANSI code page.
  STDMETHOD(FileRegister)(LPCOLESTR fileName) PURE;
  STDMETHOD(FileUnregister)(LPCOLESTR fileName) PURE;
  STDMETHOD(StringRegister)(LPCOLESTR data) PURE;
  STDMETHOD(StringUnregister)(LPCOLESTR data) PURE;
  STDMETHOD(ResourceRegister)(LPCOLESTR resFileName, UINT nID, LPCOLESTR szType) PURE;
  STDMETHOD(ResourceUnregister)(LPCOLESTR resFileName, UINT nID, LPCOLESTR szType) PURE;
};
typedef IRegistrar* LPREGISTRAR;
