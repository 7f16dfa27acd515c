// The ways vktrace takes a trace: kept whole (settings, diff), or read item
// by item without keeping it (summary, events); either way by the replay's
// own reader, with the data file beside it, or refused in one line on
// standard error with the replay's own reason, after the trace's name in
// place of the replay's setting: "vktrace: t.txt: line 9: a level before any
// BlockScan".
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "TraceFile.h"

struct LoadedTrace {
    std::string File;  // as the command line names it
    std::size_t Run = 0;   // of the file's runs, from 0
    std::size_t Runs = 1;
    sim::Trace Traced;
    sim::TraceData Data;

    // The file escaped, and its run where it holds more than one.
    std::string Named() const;

    LoadedTrace() = default;
    ~LoadedTrace();
    LoadedTrace(const LoadedTrace&) = delete;
    LoadedTrace& operator=(const LoadedTrace&) = delete;
};

// The run (from 0) of the file, kept whole; false, with the refusal said,
// when the trace can't be read or holds no such run.
bool LoadTrace(const std::string& file, std::size_t run, LoadedTrace& loaded);

class StreamedTrace {
public:
    explicit StreamedTrace(const std::string& file) : File(file), stream_(file) {}

    // False, with the refusal said, when the trace can't be read; a sink
    // given here has the trace as it is checked.
    bool Check(sim::TraceSink* sink);
    // Once checked: the trace again, to a sink that writes as it goes.
    // Each run, or the one Only named.
    bool Deliver(sim::TraceSink& sink);
    // Once checked: Deliver hands on the run (from 0) alone; false, with the
    // refusal said, when the file holds no such run.
    bool Only(std::size_t run);
    const std::vector<sim::TraceRun>& Runs() const { return stream_.Runs(); }

    const std::string File;

private:
    sim::TraceStream stream_;
    std::optional<std::size_t> only_;
};

// One line on standard error, after "vktrace: "; text from outside is
// escaped by the caller.
void Refuse(const std::string& text);
