// Python text and wide text (UTF-16): surrogate pairs become one character and back, a
// lone surrogate stays the lone code point it is on either side.
#pragma once
#include <oleauto.h>
#include <pybind11/pybind11.h>

#include <string>

using WideText = std::basic_string<OLECHAR>;

pybind11::str TextToPython(const OLECHAR* text, size_t length);
pybind11::str TextToPython(BSTR text);           // null is the empty text
WideText TextFromPython(pybind11::handle text);  // raises TypeError when it is no str
// A freshly allocated BSTR; throws std::bad_alloc when there is no memory for it.
BSTR BstrFromPython(pybind11::handle text);
