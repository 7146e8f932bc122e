// Writes the C++ header the server and hosts compile against: enumerations, interfaces as
// abstract structs, and declarations of every GUID constant.
#pragma once
#include <string>

#include "idl_model.h"

namespace idl {

// header_name (for example "Quenbrook_h.h") names the include guard and the comment at the top.
std::string WriteHeader(const Module& module, const std::string& header_name);

}  // namespace idl
