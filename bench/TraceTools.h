// The trace's readers on a long trace: vktrace's events and summary beside
// the replay's load of the same trace, and plot-trace drawing it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Child.h"
#include "Table.h"

namespace bench {

struct TraceToolsOutcome {
    std::vector<Figure> Figures;
    std::vector<std::string> Notes;
};

// run: one child run; folder: where the trace and what is written go (and
// are removed after); vktrace, plotTrace, load: the programs.
TraceToolsOutcome TraceToolRows(const std::function<ChildRun(const ChildSpec&)>& run, const std::string& folder,
                                const std::string& vktrace, const std::string& plotTrace, const std::string& load);

}  // namespace bench
