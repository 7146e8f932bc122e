// Failures made visible: with QUENBROOK_TRACE=1 in the environment each failure of a member,
// a server operation or a write prints one line to standard error (where it happened, its
// status and why); without it nothing is printed and a failure costs one test of a flag.
#pragma once

// Whether QUENBROOK_TRACE=1 was set when the process first asked (read once).
bool FailureTraceOn() noexcept;

// "quenbrook: <where> failed: <status>: <reason>", one write, when the trace is on.
void TraceFailure(const char* where, const char* status, const char* reason) noexcept;
