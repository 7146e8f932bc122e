// Where script text comes from: a module's resources (the module opened as data, so none of
// its code runs) or a file, as 8-bit text in the calling thread's ANSI code page.
#pragma once
#include <ole2.h>

#include <string>

namespace quenbrook::registrar {

HRESULT ReadResourceScript(LPCOLESTR moduleFile, LPCOLESTR id, LPCOLESTR type, std::u16string& text);
HRESULT ReadFileScript(LPCOLESTR fileName, std::u16string& text);

}  // namespace quenbrook::registrar
