// The bench's Windows leg: the programs of each Windows build run through
// Wine beside that build's minimal programs, at the fastest pace, and the
// writes each makes for a line of standard output, where strace can count
// them.
#pragma once

#include <string>
#include <vector>

#include "Table.h"

namespace bench {

struct WineLegOutcome {
    std::vector<Figure> Figures;
    std::vector<std::string> Notes;
    bool RunFailed = false;
};

// launcher: the bench's launcher program; runFolder: where the runs go.
WineLegOutcome RunWineLegs(const std::string& launcher, const std::string& runFolder);

}  // namespace bench
