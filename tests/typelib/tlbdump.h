// A canonical text dump of everything a type library's type information answers. Written
// only against the documented ITypeLib/ITypeInfo API, so that the same source builds
// against any automation runtime and the dumps can be compared.
#pragma once
#include <string>

struct ITypeLib;

std::string DumpTypeLib(ITypeLib* lib);
