/*
 * Stamps a lookup with the registry's change count and files signature.
 */
#include "class_lookups.h"

#include "../registry/store_changes.h"

namespace quenbrook::activation {

LookupStamp StampNow() { return LookupStamp{registry::storeChanges(), registry::storeFilesSignature()}; }

}  // namespace quenbrook::activation
