// Apartments: each thread counts its initialisations; the first one fixes its model.
#include <ole2.h>

#include "apartment.h"

namespace {
struct Apartment {
  ULONG count = 0;
  bool singleThreaded = false;
};
thread_local Apartment t_apartment;
}  // namespace

bool ApartmentInitialised() { return t_apartment.count > 0; }

WINOLEAPI CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit) {
  if (pvReserved != nullptr) return E_INVALIDARG;
  bool singleThreaded = (dwCoInit & COINIT_APARTMENTTHREADED) != 0;
  if (t_apartment.count == 0) {
    t_apartment.singleThreaded = singleThreaded;
    t_apartment.count = 1;
    return S_OK;
  }
  // A refused call leaves the count alone, so it must not be paired with CoUninitialize.
  if (t_apartment.singleThreaded != singleThreaded) return RPC_E_CHANGED_MODE;
  ++t_apartment.count;
  // S_FALSE is still a success: this call was counted and needs its own CoUninitialize.
  return S_FALSE;
}

WINOLEAPI CoInitialize(LPVOID pvReserved) { return CoInitializeEx(pvReserved, COINIT_APARTMENTTHREADED); }

WINOLEAPI_(void) CoUninitialize(void) {
  // The count is unsigned; without the test a surplus call would wrap it and the thread would seem
  // initialised.
  if (t_apartment.count > 0) --t_apartment.count;
}

bool ApartmentSingleThreaded() { return t_apartment.singleThreaded; }
