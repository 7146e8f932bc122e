// The enumeration constants of an object's type library (ID3_TITLE, ID3_FIELD_TEXT, ...)
// by name, as late binding names them.
#pragma once
#include <qbplatform.h>
#include <oaidl.h>

#include <map>
#include <string>

// Every constant of every enumeration in the type library `object` answers from.
std::map<std::string, LONG> EnumerationConstants(IDispatch* object);
