// The dump tlbdump.h makes of a type library, made instead from the parse model: what the
// type library generated from `module` must answer.
#pragma once
#include <string>

#include "idl_model.h"

std::string DumpModel(const idl::Module& module);
