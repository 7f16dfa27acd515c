// vktrace events: the trace in the Trace Event format, one event a line.
#pragma once

#include <cstdio>

#include "TraceReader.h"

int RunEvents(const sim::Trace& trace, std::FILE* out);
