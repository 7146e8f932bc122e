// Building blocks shared by the VARIANT copy and coercion functions.
#pragma once
#include <oleauto.h>

namespace variant_value {

// Reads the value a VARIANT stands for into `view`, following one VT_BYREF level (and the
// by-value variant a VT_VARIANT reference points at). The view does not own what it
// points at. Answers E_INVALIDARG for a null reference or a reference to a reference.
HRESULT Dereference(const VARIANT& source, VARIANT* view);

// Deep copy of a value into `copy`, whose previous content is ignored: strings are
// duplicated, interfaces AddRef'd, arrays copied. References are copied as pointers.
HRESULT CopyValue(const VARIANT& source, VARIANT* copy);

}  // namespace variant_value
