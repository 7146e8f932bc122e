// The dump tlbdump.h makes of a type library, made instead from the parse model: what the
// type library generated from `module` must answer, its imports from the platform's stdole2
// (described by `stdole2`) included.
#pragma once
#include <string>

#include "idl_model.h"

std::string DumpModel(const idl::Module& module, const idl::Module& stdole2);
