#include "host/vellum/tag_factory.h"

#include "tag/vellum_tag.h"

// The server's objects are linked into the host for now; the host reaches them only
// through their interfaces.
HRESULT CreateTagObject(IVellumTag** tag) {
  return CVellumTag::_CreatorClass::CreateInstance(nullptr, IID_IVellumTag, reinterpret_cast<void**>(tag));
}
