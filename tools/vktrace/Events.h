// vktrace events: the trace in the Trace Event format, one event a line,
// written as the reader hands the trace on.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>

#include "TraceReader.h"

// Writes to out: the header at once, each item's events as it comes, the
// end with the trace's. lines: the trace's, for the process's event.
std::unique_ptr<sim::TraceSink> MakeEventSink(std::FILE* out, std::size_t lines);
