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

// The registry is defined first, so it is made before the module object and outlives it.
// Both are made before any other initialisation of the module (the priority), so they are
// there when the entry point runs from the module's constructor function (exports.cpp).
[[gnu::init_priority(1000)]] CAtlComModule _AtlComModule(g_objectMap);
[[gnu::init_priority(1000)]] CQuenbrookModule _AtlModule;
