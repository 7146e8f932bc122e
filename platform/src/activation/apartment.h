// The calling thread's apartment, as CoInitializeEx set it up.
#pragma once

// Whether the calling thread has initialised the component runtime.
bool ApartmentInitialised();
// Whether it is a single-threaded apartment (only meaningful once initialised).
bool ApartmentSingleThreaded();
