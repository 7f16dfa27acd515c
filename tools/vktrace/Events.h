// vktrace events: the trace in the Trace Event format, one event a line,
// written as the reader hands the trace on.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <vector>

#include "TraceFile.h"
#include "TraceReader.h"

// Writes to out: the header at once, each item's events as it comes, the
// end with the trace's. runs: the file's, a process each (its lines in its
// process's event), handed on one after another, each ended by its Finish.
std::unique_ptr<sim::TraceSink> MakeEventSink(std::FILE* out, const std::vector<sim::TraceRun>& runs);
