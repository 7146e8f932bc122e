#pragma once
#include "Quenbrook_h.h"

// Prints the play count and rating of every address with a POPM frame, and LastPlayed,
// TagCreated (also as calendar dates) and PercentVolumeAdjust.
void ShowCounters(IVellumTag* tag);
