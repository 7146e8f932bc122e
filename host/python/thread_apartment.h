// The platform is initialised once per thread that uses the module (a single-threaded
// apartment, which the registered classes ask for) and uninitialised when that thread
// ends, or for the thread that ends the interpreter, when it exits. Objects belong to the
// thread that made them: another thread gets RPC_E_WRONG_THREAD, as a runtime answers a
// call into an apartment object that was not marshalled to the calling thread.
#pragma once
#include <thread>

// Initialises this thread's apartment the first time; throws AutomationError on failure.
void EnterThreadApartment();
// Uninitialises this thread's apartment if the module initialised it.
void LeaveThreadApartment();
// Throws AutomationError RPC_E_WRONG_THREAD unless this thread is `owner`.
void CheckOwningThread(std::thread::id owner);
