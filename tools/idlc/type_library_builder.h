// Turns the parse model into the type library description the MSFT writer takes: the type
// entries in type-library order, dual interfaces as dispatch entries, enumerations as an
// alias over an enumeration, references to IUnknown and IDispatch through stdole2.
#pragma once
#include "idl_model.h"
#include "type_library_description.h"

namespace tlb {

// Throws idl::IdlError when the module has no library block or uses what a type library
// cannot express.
Library BuildTypeLibrary(const idl::Module& module);

// The name a type library gives an enumeration declared without a tag: the n-th (from 1)
// of the file named `file`, as the established compilers name it.
std::string UnnamedEnumName(const std::string& file, size_t n);

}  // namespace tlb
