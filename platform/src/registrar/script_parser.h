// The registry script language: root keys, key names, values and marks, blocks in braces.
#pragma once
#include <ole2.h>

#include "script.h"

namespace quenbrook::registrar {

// Parses the whole script. Anything the language does not allow, an unclosed quote or
// block, or blocks nested deeper than kMaxNesting answer DISP_E_EXCEPTION.
HRESULT ParseScript(const ExpandedText& text, Script& script);

}  // namespace quenbrook::registrar
