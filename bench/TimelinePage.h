// vktrace timeline of the long trace: the time to write its page, the page's
// size, and the time from opening the page in Chromium headless to its first
// drawing, as the page's own mark says it (read by tools/tests/headless.py).
#pragma once

#include <string>
#include <vector>

#include "Table.h"

namespace bench {

struct TimelineRun {
    std::string Launcher;  // the bench's launcher program
    std::string Vktrace;
    std::string Headless;  // tools/tests/headless.py
    std::string Trace;     // the long trace
    std::string Folder;    // where the page and the output go
    std::string Lines;     // the trace's length, as the rows name it
    int Runs = 0;
};

// The rows go to figures, what went wrong to notes; false when a run failed.
bool TimelineRows(const TimelineRun& run, std::vector<Figure>& figures, std::vector<std::string>& notes);

}  // namespace bench
