// Helpers for the tests of the searches by value, play counts and dated values.
#pragma once
#include <atlcom.h>

#include <string>
#include <vector>

#include "Quenbrook_h.h"
#include "mp3gen.h"

// UTF-8 test text as a BSTR.
CComBSTR Bstr(const std::string& utf8);
// Writes a file with an ID3v2 tag of version `major` holding `frames`.
std::string WriteTagVersion(const std::string& path, int major, std::vector<mp3gen::Frame> frames);
// The position of the frame an object stands for (-1 for none). Frame objects are not
// shared, so this marks the frame through the object (its compression flag) and looks for
// the mark.
LONG PositionOf(IVellumTag* tag, IVellumFrame* frame);
