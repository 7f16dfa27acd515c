// The trace's readers timed against their floor: vktrace summary, vktrace
// events into a file and the replay's load of a trace, each beside the same
// trace's lines split into fields alone (bench_minimal_split), taken in
// rounds that each start with the next program. The Linux bench and its
// Windows leg run them alike, each its own way (Run, Spec).
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "Child.h"
#include "Table.h"

namespace bench {

// The programs, as each platform names them.
struct TraceReaderPrograms {
    std::string Vktrace, Load, Split;
};

// What is measured, medians in ms and MiB; SplitLines: the lines the split
// counted in its last run, which must be the trace's.
struct TraceReadersMeasured {
    double SplitMs = 0, SummaryMs = 0, EventsMs = 0, LoadMs = 0;
    double SplitMiB = 0, SummaryMiB = 0, EventsMiB = 0, LoadMiB = 0;
    std::size_t SplitLines = 0;
    // The load holds the whole trace, which a 32-bit build may have no room for.
    bool LoadCompleted = false;
    bool OthersCompleted = false;
};

// The targets' bounds of the rows against the split.
struct TraceReaderBounds {
    double Summary, Events, Load;
};

using RunOne = std::function<ChildRun(const ChildSpec&)>;
// The spec of a program of TraceReaderPrograms with its arguments.
using SpecOf = std::function<ChildSpec(const std::string& program, const std::vector<std::string>& arguments)>;

// json: where vktrace events writes; folder: where each one's output goes.
TraceReadersMeasured MeasureTraceReaders(const RunOne& run, const SpecOf& spec, const TraceReaderPrograms& programs,
                                         const std::string& trace, const std::string& json,
                                         const std::string& folder, int rounds);

// The rows of their times against the split's; on: what names the platform
// (" (Wine, x64)", or "" on Linux); what: the trace, as the rows name it.
void TraceReaderRows(const TraceReadersMeasured& measured, const std::string& on, const std::string& what,
                     std::size_t lines, const TraceReaderBounds& bounds, std::vector<Figure>& figures,
                     std::vector<std::string>& notes);

}  // namespace bench
