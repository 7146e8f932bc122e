#include "server/quenbrook_module.h"

#include <atlcom.h>

#include "frame/vellum_field.h"
#include "frame/vellum_frame.h"
#include "tag/vellum_tag.h"

namespace {
// Field, frame, tag: the order of the coclasses in the interface description.
_ATL_OBJMAP_ENTRY g_objectMap[] = {
    OBJECT_ENTRY(CLSID_VellumField, CVellumField),
    OBJECT_ENTRY(CLSID_VellumFrame, CVellumFrame),
    OBJECT_ENTRY(CLSID_VellumTag, CVellumTag),
    OBJECT_MAP_END(),
};
}  // namespace

// The registry is defined first, so it is made before the module object and outlives it:
// the module's teardown releases the cached class objects last.
CAtlComModule _AtlComModule(g_objectMap);
CQuenbrookModule _AtlModule;
