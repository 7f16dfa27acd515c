/*
 * Times vktrace writing the timeline page, weighs the page, then has headless.py open it and
 * report when it was first drawn. The page written by the first step is the input of the other
 * two, so it is removed only at the end. Both programs' standard output goes to one file, which is
 * read back after each browser run. Failed runs are left out of the medians but make the result
 * false, while a browser that can't be used only marks its row as not run.
 */
#include "TimelinePage.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "Child.h"

namespace bench {
namespace {

// The limits, a little above what this machine took (docs/bench.md).
constexpr int kWriteLimitS = 9;
constexpr int kPageLimitMB = 10;
constexpr int kDrawnLimitMs = 200;
// The page's mark after its first drawing (tools/vktrace/TimelinePage.html).
constexpr const char* kDrawnMark = "timeline-drawn";
// What headless.py says first where Chromium is missing or can't run.
constexpr const char* kNotRun = "not run: ";

// A file that can't be opened gives an empty string, which the drawing loop counts as a failed
// run.
std::string Contents(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

bool TimelineRows(const TimelineRun& run, std::vector<Figure>& figures, std::vector<std::string>& notes) {
    bool failed = false;
    const auto launched = [&](const ChildSpec& spec) {
        const ChildRun one = RunChild(run.Launcher, spec);
        if (!one.Completed) {
            failed = true;
            notes.push_back("A run of " + spec.Program + " did not end as it should.");
        }
        return one;
    };
    const std::string page = run.Folder + "/long.html";
    const std::string output = run.Folder + "/output.txt";

    ChildSpec write;
    write.Program = run.Vktrace;
    write.Arguments = {"timeline", run.Trace, "-o", page};
    write.Folder = run.Folder;
    write.OutputFile = output;
    std::vector<double> writeMs;
    for (int i = 0; i < run.Runs; ++i) {
        const ChildRun one = launched(write);
        if (one.Completed) writeMs.push_back(Milliseconds(one.Started, one.Exited));
    }
    std::error_code error;
    // Asking for the size also tells whether there is a page at all; without one there is nothing
    // to weigh or open, so no rows are added.
    const auto bytes = std::filesystem::file_size(page, error);
    if (error) {
        notes.push_back("vktrace timeline wrote no page of the " + run.Lines + ".");
        return false;
    }
    figures.push_back({"vktrace timeline of the " + run.Lines + ", vs " + std::to_string(kWriteLimitS) + " s", "ms",
                       Median(writeMs), kWriteLimitS * 1000.0, Target::RatioAtMost, 1.0});
    // Megabytes of a million bytes here, not MiB: 8,500,000 bytes show as 8.50 MB, a ratio of
    // 0.850 to the limit.
    figures.push_back({"vktrace timeline of the same: the page's size, vs " + std::to_string(kPageLimitMB) + " MB",
                       "MB", static_cast<double>(bytes) / 1e6, kPageLimitMB, Target::RatioAtMost, 1.0});

    // Each run a browser of its own; the mark counts from the page's opening,
    // so the browser's start is not in it.
    ChildSpec open;
    open.Program = run.Headless;
    open.Arguments = {"mark", page, kDrawnMark};
    open.Folder = run.Folder;
    open.OutputFile = output;
    std::vector<double> drawnMs;
    std::string notRun;
    // The first "not run" answer ends the loop, since it speaks for the machine and not for the
    // single run.
    for (int i = 0; i < run.Runs && notRun.empty(); ++i) {
        // Called directly and not through launched, which would count a missing browser as a
        // failure. For the same reason the text is looked at before Completed.
        const ChildRun one = RunChild(run.Launcher, open);
        const std::string said = Contents(output);
        if (said.rfind(kNotRun, 0) == 0) {
            // Render puts "not run: " before the reason itself, so the prefix comes off here, and
            // the line end too, which would break the table's row.
            notRun = said.substr(std::string(kNotRun).size());
            if (!notRun.empty() && notRun.back() == '\n') notRun.pop_back();
        } else if (one.Completed && !said.empty()) {
            // strtod stops at the first character that is not part of the number, so the line end
            // after it does no harm.
            drawnMs.push_back(std::strtod(said.c_str(), nullptr));
        } else {
            failed = true;
            notes.push_back("The timeline page of the " + run.Lines + " was not drawn in Chromium headless.");
        }
    }
    Figure drawn{"vktrace timeline's page of the same: open to first drawing, Chromium headless, vs " +
                     std::to_string(kDrawnLimitMs) + " ms",
                 "ms", Median(drawnMs), kDrawnLimitMs, Target::RatioAtMost, 1.0};
    // With a reason set, Render shows no measured value, so the 0 that Median gives for no runs is
    // not taken for a time.
    drawn.NotRun = notRun;
    figures.push_back(drawn);
    // The overload with an error code doesn't throw, so a page that can't be removed doesn't cost
    // the rows already gathered.
    std::filesystem::remove(page, error);
    return !failed;
}

}  // namespace bench
