// The bench's Windows leg: the programs of each Windows build run through
// Wine beside that build's minimal programs, at the fastest pace, the
// writes each makes for a line of standard output, where strace can count
// them, and the trace's readers beside their floor (TraceReaders.h).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "Table.h"

namespace bench {

struct WineLegOutcome {
    std::vector<Figure> Figures;
    std::vector<std::string> Notes;
    bool RunFailed = false;
};

// launcher: the bench's launcher program; runFolder: where the runs go;
// longTrace: a trace of `lines` lines for the trace's readers, "" for none.
WineLegOutcome RunWineLegs(const std::string& launcher, const std::string& runFolder, const std::string& longTrace,
                           std::size_t lines);

}  // namespace bench
