// The ways vktrace takes a trace: kept whole (settings, diff), or read item
// by item without keeping it (summary, events); either way by the replay's
// own reader, with the data file beside it, or refused in one line on
// standard error with the replay's own reason, after the trace's name in
// place of the replay's setting: "vktrace: t.txt: line 9: a level before any
// BlockScan".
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

class StreamedTrace {
public:
    explicit StreamedTrace(const std::string& file) : File(file), stream_(file) {}

    // False, with the refusal said, when the trace can't be read; a sink
    // given here has the trace as it is checked.
    bool Check(sim::TraceSink* sink);
    // Once checked: the trace again, to a sink that writes as it goes.
    bool Deliver(sim::TraceSink& sink);
    std::size_t Lines() const { return stream_.Lines(); }

    const std::string File;

private:
    sim::TraceStream stream_;
};

// One line on standard error, after "vktrace: "; text from outside is
// escaped by the caller.
void Refuse(const std::string& text);
