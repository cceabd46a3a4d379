#pragma once

// QS_TRACE_START (benchmarks): when set, each start stage prints one line on standard error,
// "start: STAGE: MS ms, N page faults": the milliseconds since the moment the variable names (a
// CLOCK_MONOTONIC time in nanoseconds, taken by whoever started the process; else since the first
// stage), and the process's page faults so far (first touches of fresh memory, costly on some
// virtual machines).
// A stage is printed once; later calls with the same name are ignored.

namespace qs {

void TraceStart(const char* stage);

}  // namespace qs
