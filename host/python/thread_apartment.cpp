/*
 * Keeps one flag per thread that says whether this module initialised COM there, so that each
 * successful CoInitializeEx is matched by one CoUninitialize.
 */
#include "host/python/thread_apartment.h"

#include <ole2.h>

#include "host/python/automation_error.h"

namespace {

struct ThreadApartment {
  bool entered = false;
  ~ThreadApartment() {
    if (entered) CoUninitialize();
  }
};
thread_local ThreadApartment t_apartment;

}  // namespace

void EnterThreadApartment() {
  if (t_apartment.entered) return;
  // S_FALSE, for a thread already initialised this way, is a success too and also has to be
  // balanced.
  const HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (FAILED(hr)) ThrowAutomationError(hr, "the platform cannot be initialised on this thread");
  t_apartment.entered = true;
}

void LeaveThreadApartment() {
  if (!t_apartment.entered) return;
  // Cleared first, so the destructor at thread end does not uninitialise again.
  t_apartment.entered = false;
  CoFreeUnusedLibraries();
  CoUninitialize();
}

void CheckOwningThread(std::thread::id owner) {
  if (std::this_thread::get_id() != owner)
    ThrowAutomationError(RPC_E_WRONG_THREAD,
                         "the object belongs to the thread that made it; call quenbrook.Dispatch on this thread");
}
