// vktrace events: the trace in the Trace Event format, one event a line,
// written as the reader hands the trace on.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "TraceFile.h"
#include "TraceReader.h"

// Who a thread is, by the first line of it: the program calls, the library
// calls back and is read from, the tracer's watch sees the scan's levels.
inline constexpr std::string_view kProgram = "the program's thread";
inline constexpr std::string_view kLibrary = "the library's thread";
inline constexpr std::string_view kWatch = "the tracer's scan watch";

// Text of the trace as a JSON string of ASCII, appended to out: a byte that
// is no UTF-8 shown as the four characters \xNN, every character beyond
// ASCII as \uXXXX.
void QuoteJson(std::string& out, std::string_view text);

// Writes to out: the header at once, each item's events as it comes, the
// end with the trace's. runs: the file's, a process each (its lines in its
// process's event), handed on one after another, each ended by its Finish.
std::unique_ptr<sim::TraceSink> MakeEventSink(std::FILE* out, const std::vector<sim::TraceRun>& runs);
