#pragma once
#include "Quenbrook_h.h"

// Prints the fields a frame has (field IDs 1 to 23) with their values, one per line.
void PrintFields(IVellumFrame* frame);
