// The one way vktrace takes a trace: read by the replay's own reader, with
// the data file beside it, or refused in one line on standard error with the
// replay's own reason, after the trace's name in place of the replay's
// setting: "vktrace: t.txt: line 9: a level before any BlockScan".
#pragma once

#include <string>

#include "TraceFile.h"

struct LoadedTrace {
    std::string File;  // as the command line names it
    sim::Trace Traced;
    sim::TraceData Data;

    LoadedTrace() = default;
    ~LoadedTrace();
    LoadedTrace(const LoadedTrace&) = delete;
    LoadedTrace& operator=(const LoadedTrace&) = delete;
};

// False, with the refusal said, when the trace can't be read.
bool LoadTrace(const std::string& file, LoadedTrace& loaded);

// One line on standard error, after "vktrace: "; text from outside is
// escaped by the caller.
void Refuse(const std::string& text);
