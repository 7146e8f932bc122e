// quenbrook.constants: the enumeration constants of the type libraries of the objects
// Dispatch has made (ID3_TITLE, ID3_FIELD_TEXT, ...), read once per library.
#pragma once
#include <oaidl.h>
#include <pybind11/pybind11.h>

// Adds the constants of `object`'s type library, if it has one and it was not read yet.
void AddConstantsOf(IDispatch* object);
void DefineConstants(pybind11::module_& module);
