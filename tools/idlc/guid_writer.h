// Writes the definitions of the GUID constants the generated header declares.
#pragma once
#include <string>

#include "idl_model.h"

namespace idl {

// header_name is the file the definitions include, as the header writer was given it.
std::string WriteGuidDefinitions(const Module& module, const std::string& header_name);

}  // namespace idl
