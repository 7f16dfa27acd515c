// The least the tracer's own work can cost on this machine, measured in the
// bench's process: the lines of a trace written one write each, as the tracer
// must write them, and a thread that only wakes each millisecond, as the scan
// watch must wake. A traced run set against the untraced run plus its floor
// shows what the tracer costs beyond what it cannot avoid.
#pragma once

#include <chrono>
#include <string>

namespace bench {

// Milliseconds, the median of rounds, to write each line of the trace into a
// fresh file in folder with a write of its own, appended.
double TraceWritesMs(const std::string& trace, const std::string& folder, int rounds);

// Milliseconds of CPU, the median of rounds, of a thread that waits a
// millisecond at a time, as the scan watch does, for the span.
double WakingThreadCpuMs(std::chrono::milliseconds span, int rounds);

// The span of a block scan in a trace: from its BlockScan line to its last
// @ScanLevel line; zero without them.
std::chrono::milliseconds ScanSpan(const std::string& trace);

}  // namespace bench
