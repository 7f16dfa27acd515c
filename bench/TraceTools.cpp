/*
 * Writes a made-up ten-million-line trace, runs the replay's load, vktrace events and vktrace
 * summary over it in turn, then plot-trace once, and turns the results into figures. The median
 * load time is the limit for the two vktrace times, so the loads must be done before the figures
 * are built. Take drops failed runs, and the number of samples left shows whether there were any.
 * The trace and the outputs are deleted before the normal return.
 */
#include "TraceTools.h"

#include <cinttypes>
#include <cstdio>
#include <filesystem>

namespace bench {
namespace {

// The trace of a stepsweep ten million lines long: a reading at each of a
// thousand frequencies over and over, each call as the tracer writes it.
constexpr std::int64_t kLines = 10'000'000;
// What the trace tools are held to on it: plot-trace's time before it read
// through vktrace, and the memory each may take.
constexpr double kPlotTraceBeforeMs = 41'000;
constexpr double kMemoryMb = 100;
// Rounds for the load, events and summary; plot-trace is run once whatever this says.
constexpr int kRuns = 3;

// Whole microseconds are split by integer division, so no rounding creeps in over a long trace;
// the zero padding matters, as 1,000,210 must become "1.000210".
void Stamp(std::FILE* file, std::int64_t us) {
    std::fprintf(file, "%" PRId64 ".%06" PRId64 " T7 | ", us / 1'000'000, us % 1'000'000);
}

bool WriteLongTrace(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr) return false;
    std::fputs("0.000100 T7 | @Loaded /opt/vk-q250/vkq250api.dll\n"
               "0.000200 T7 | OpenRadioDevice 0 -> 7 | 140.7us\n",
               file);
    // Starts after the two opening lines, at 0.0001 and 0.0002 s, so the times only go up.
    std::int64_t us = 1000;
    // Two lines a step, and four for the opening and the end: (10,000,000 - 4) / 2 = 4,999,998
    // steps make 9,999,996 lines, and the four bring the total to kLines exactly.
    for (std::int64_t step = 0; step < (kLines - 4) / 2; ++step, us += 420) {
        Stamp(file, us);
        // The frequency climbs by 20,000 from 88,000,000 to 107,980,000 at step 999, and step 1000
        // begins again at 88,000,000.
        std::fprintf(file, "SetFreqPipelined 7 %" PRId64 " 0 3 -> 0 | 202.0us\n", 88'000'000 + 20'000 * (step % 1000));
        Stamp(file, us + 210);
        std::fputs("GetSSPipelined 7 ptr ptr ptr ptr -> 0 | 201.9us | SS=-8 RawSS=7 RSSI=-115 AGC=30\n", file);
    }
    Stamp(file, us);
    std::fputs("CloseRadioDevice 7 -> 1 | 23.6us\n", file);
    Stamp(file, us + 100);
    std::fputs("@Unloaded\n", file);
    // The last buffered lines reach the file only in fclose, so its result counts towards success.
    return std::fclose(file) == 0;
}

// One entry in each list for each completed run, so the length of Ms is also the count of
// completed runs.
struct Measured {
    std::vector<double> Ms, Mb;
};

void Take(const ChildRun& one, Measured& into) {
    if (!one.Completed) return;
    into.Ms.push_back(Milliseconds(one.Started, one.Exited));
    into.Mb.push_back(static_cast<double>(one.PeakRssKilobytes) / 1024);
}

// All commands share one output.txt, which is fine as they run one after another and nothing here
// reads it.
ChildSpec Command(const std::string& program, std::vector<std::string> arguments, const std::string& folder) {
    ChildSpec spec;
    spec.Program = program;
    spec.Arguments = std::move(arguments);
    spec.Folder = folder;
    spec.OutputFile = folder + "/output.txt";
    return spec;
}

}  // namespace

TraceToolsOutcome TraceToolRows(const std::function<ChildRun(const ChildSpec&)>& run, const std::string& folder,
                                const std::string& vktrace, const std::string& plotTrace, const std::string& load) {
    TraceToolsOutcome outcome;
    const std::string trace = folder + "/long.txt";
    if (!WriteLongTrace(trace)) {
        outcome.Notes.push_back("The long trace could not be written into " + folder + "; no trace tools' rows.");
        return outcome;
    }
    const ChildSpec loading = Command(load, {trace}, folder);
    const ChildSpec events = Command(vktrace, {"events", trace, "-o", folder + "/long.json"}, folder);
    const ChildSpec summary = Command(vktrace, {"summary", trace}, folder);
    Measured loaded, exported, summed, drawn;
    // In turn, so that a slow spell of the machine falls on each alike.
    for (int round = 0; round < kRuns; ++round) {
        Take(run(loading), loaded);
        Take(run(events), exported);
        Take(run(summary), summed);
    }
    Take(run(Command(plotTrace, {trace, "-o", folder + "/long.png"}, folder)), drawn);
    // Taken from completed loads only; it is the limit of both vktrace time rows below.
    const double limit = Median(loaded.Ms);
    const std::string lines = "a 10 M-line trace";
    outcome.Figures = {
        {"vktrace events: " + lines + ", vs the replay's load of it", "ms", Median(exported.Ms), limit,
         Target::RatioAtMost, 1.5},
        {"vktrace summary: " + lines + ", vs the replay's load of it", "ms", Median(summed.Ms), limit,
         Target::RatioAtMost, 1.5},
        {"vktrace events: peak resident memory, vs 100 MB", "MiB", Median(exported.Mb), kMemoryMb,
         Target::RatioAtMost, 1.0},
        {"vktrace summary: peak resident memory, vs 100 MB", "MiB", Median(summed.Mb), kMemoryMb,
         Target::RatioAtMost, 1.0},
        {"the replay's load of it: peak resident memory, vs 100 MB", "MiB", Median(loaded.Mb), kMemoryMb,
         Target::None, 0},
        {"plot-trace: " + lines + ", vs its 41 s before it read through vktrace", "ms", Median(drawn.Ms),
         kPlotTraceBeforeMs, Target::RatioAtMost, 1.0},
        {"plot-trace: peak resident memory (its vktrace's too), vs 100 MB", "MiB", Median(drawn.Mb), kMemoryMb,
         Target::RatioAtMost, 1.0},
    };
    // Three programs with kRuns runs each and one plot-trace make 3 * 3 + 1 = 10 samples; fewer
    // means that a run failed. A change to the rounds above must be matched here.
    if (loaded.Ms.size() + exported.Ms.size() + summed.Ms.size() + drawn.Ms.size() != 3 * kRuns + 1) {
        outcome.Notes.push_back("A run of the trace tools on the long trace did not end as it should.");
    }
    // Removing a file that was never written is no error: remove just returns false, so a failed
    // run needs no special case.
    for (const char* written : {"/long.txt", "/long.json", "/long.png", "/output.txt"}) {
        std::filesystem::remove(folder + written);
    }
    return outcome;
}

}  // namespace bench
