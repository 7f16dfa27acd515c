/*
 * Runs four programs over one trace in rotating order, reduces their times and memory to medians,
 * and turns the times into rows against the split's. MeasureTraceReaders launches them through the
 * caller's run and spec, so it knows nothing of the platform; TraceReaderRows then works from the
 * measured values alone. The load's failures are kept apart from the others', because they cost
 * only its own row and a note.
 */
#include "TraceReaders.h"

#include <fstream>
#include <iterator>

namespace bench {

TraceReadersMeasured MeasureTraceReaders(const RunOne& run, const SpecOf& spec, const TraceReaderPrograms& programs,
                                         const std::string& trace, const std::string& json,
                                         const std::string& folder, int rounds) {
    // The order is fixed: 0 split, 1 summary, 2 events, 3 load. The test for the load and the
    // medians below go by these indexes.
    ChildSpec specs[] = {spec(programs.Split, {trace}), spec(programs.Vktrace, {"summary", trace}),
                         spec(programs.Vktrace, {"events", trace, "-o", json}), spec(programs.Load, {trace})};
    for (ChildSpec& one : specs) one.OutputFile = folder + "/output.txt";
    const std::string splitOutput = folder + "/split.txt";
    // The split has a file of its own because its count is read after the last round, when the
    // shared output.txt holds another program's output.
    specs[0].OutputFile = splitOutput;
    constexpr std::size_t kPrograms = std::size(specs);
    std::vector<double> ms[kPrograms], mib[kPrograms];
    bool loadCompleted = true, othersCompleted = true;
    for (int i = 0; i < rounds; ++i) {
        for (std::size_t turn = 0; turn < kPrograms; ++turn) {
            // Round 0 runs 0, 1, 2, 3 and round 1 runs 1, 2, 3, 0, so no program always has the
            // same one before it at the start of a round.
            const std::size_t which = (turn + static_cast<std::size_t>(i)) % kPrograms;
            const ChildRun one = run(specs[which]);
            // A reference, so the next line updates the right flag; one failed run leaves it false
            // for good.
            bool& completed = which == 3 ? loadCompleted : othersCompleted;
            completed = completed && one.Completed;
            if (!one.Completed) continue;
            ms[which].push_back(Milliseconds(one.Started, one.Exited));
            mib[which].push_back(static_cast<double>(one.PeakRssKilobytes) / 1024);
        }
    }
    TraceReadersMeasured measured;
    measured.SplitMs = Median(ms[0]);
    measured.SummaryMs = Median(ms[1]);
    measured.EventsMs = Median(ms[2]);
    measured.LoadMs = Median(ms[3]);
    measured.SplitMiB = Median(mib[0]);
    measured.SummaryMiB = Median(mib[1]);
    measured.EventsMiB = Median(mib[2]);
    measured.LoadMiB = Median(mib[3]);
    measured.LoadCompleted = loadCompleted;
    measured.OthersCompleted = othersCompleted;
    // If the file can't be opened or begins with no number, SplitLines is 0, and TraceReaderRows
    // notes the mismatch.
    std::ifstream(splitOutput) >> measured.SplitLines;
    return measured;
}

void TraceReaderRows(const TraceReadersMeasured& measured, const std::string& on, const std::string& what,
                     std::size_t lines, const TraceReaderBounds& bounds, std::vector<Figure>& figures,
                     std::vector<std::string>& notes) {
    const std::string floor = ", vs its lines split alone";
    figures.push_back({"vktrace summary" + on + " of " + what + floor, "ms", measured.SummaryMs, measured.SplitMs,
                       Target::RatioAtMost, bounds.Summary});
    figures.push_back({"vktrace events" + on + " of the same, into a file" + floor, "ms", measured.EventsMs,
                       measured.SplitMs, Target::RatioAtMost, bounds.Events});
    // One failed load in any round drops the row, even if other rounds gave times.
    if (measured.LoadCompleted) {
        figures.push_back({"the replay's load" + on + " of the same" + floor, "ms", measured.LoadMs,
                           measured.SplitMs, Target::RatioAtMost, bounds.Load});
    } else {
        notes.push_back("The replay's load" + on + " of " + what + " did not complete: it holds the whole trace in memory.");
    }
    // The rows above stay as they are; a wrong count only adds a note that their floor did not
    // read the expected lines.
    if (measured.SplitLines != lines) {
        notes.push_back("The split" + on + " counted " + std::to_string(measured.SplitLines) + " lines of " + what +
                        ", not " + std::to_string(lines) + ".");
    }
}

}  // namespace bench
