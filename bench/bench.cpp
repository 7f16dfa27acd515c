// The benchmark: what each program costs on top of the simulated receiver.
// Each figure is measured beside its limit in the same run, both as medians
// over several runs taken in turn, and the whole goes out as one table, on
// standard output and into the results file (the first argument, if given).
#include <sys/utsname.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numeric>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Child.h"
#include "LongTrace.h"
#include "StreamChecksum.h"
#include "Table.h"
#include "TimelinePage.h"
#include "TraceReaders.h"
#include "TracerFloors.h"
#include "WineLeg.h"

namespace {

using bench::ChildRun;
using bench::ChildSpec;
using bench::Clock;
using bench::CpuMs;
using bench::Figure;
using bench::Median;
using bench::Milliseconds;
using bench::Target;

const std::string kProgramFolder = RADIO_BENCH_PROGRAM_DIR;
const std::string kOwnFolder = RADIO_BENCH_OWN_DIR;
const std::string kRunFolder = RADIO_BENCH_RUN_DIR;
const std::string kTraceFolder = RADIO_BENCH_TRACE_DIR;
const std::string kToolsFolder = RADIO_BENCH_TOOLS_DIR;

// Runs per figure: more where a run is short and noise is large against it.
constexpr int kScanRuns = 7;
constexpr int kAheadRuns = 11;
constexpr int kQuickPairs = 101;
constexpr int kLatencyPairs = 7;
constexpr int kTracedPairs = 5;
constexpr std::size_t kRecordingRounds = 31;
constexpr int kRealTimeRuns = 5;
constexpr std::size_t kStartUpRounds = 51;
// vktrace's reading: runs of each, and the traces' lengths.
constexpr int kReadingRuns = 3;
constexpr std::size_t kLongTraceLines = 10'000'000;
constexpr std::size_t kDiffLines = 1'000'000;
constexpr double kReadingMemoryMiB = 100;
// What the replay's load should take of the long trace (docs/bench.md).
constexpr double kLoadMemoryMiB = 64;
// The readers against their lines split alone: bounds a little above what
// they took on 2027-01-05, so that they keep from growing; the targets they
// are to reach are lower (docs/bench.md).
constexpr bench::TraceReaderBounds kLinuxReaderBounds = {20, 55, 65};
constexpr double kPlotTraceBound = 85;

constexpr double kPollPeriodMs = 10;
constexpr std::uintmax_t kChunkSize = 4096;
// The chunks that first reach ifrecord's 1,280,000 bytes: 313 of 4096.
constexpr std::uintmax_t kRecordedBytes = 313 * kChunkSize;

struct Bench {
    std::vector<Figure> Figures;
    std::vector<std::string> Notes;
    bool RunFailed = false;
};

std::string Program(const std::string& name) { return kProgramFolder + "/" + name; }
std::string OwnProgram(const std::string& name) { return kOwnFolder + "/" + name; }

// A folder of its own for each group of runs, as the tests do.
std::string RunFolder(const std::string& name) {
    const std::string folder = kRunFolder + "/" + name;
    std::filesystem::create_directories(folder);
    return folder;
}

using Settings = std::vector<std::pair<std::string, std::string>>;

// A run of a program in a folder under simulator settings.
ChildSpec Spec(const std::string& program, const std::string& folder, Settings settings) {
    ChildSpec spec;
    spec.Program = program;
    spec.Folder = folder;
    spec.Settings = std::move(settings);
    return spec;
}

// The same, with the arrival of a line kept.
ChildSpec Marked(ChildSpec spec, const std::string& mark) {
    spec.Mark = mark;
    return spec;
}

ChildRun Run(Bench& bench, const ChildSpec& spec) {
    ChildRun run = bench::RunChild(OwnProgram("bench_launch"), spec);
    if (!run.Completed) {
        bench.RunFailed = true;
        bench.Notes.push_back("A run of " + spec.Program + " did not end as it should.");
    }
    return run;
}

// The order of one round of runs: a run starts and goes slower after some
// programs than after others, by as much as some of the differences sought,
// so each round takes its own order. The same for every bench run.
std::vector<std::size_t> Shuffled(std::size_t count, std::size_t round) {
    std::vector<std::size_t> order(count);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::mt19937 draw(static_cast<std::mt19937::result_type>(round));
    std::shuffle(order.begin(), order.end(), draw);
    return order;
}

std::string Text(const char* format, double value) {
    char text[256];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

double MainThreadCpuMs(const ChildRun& run) {
    return std::chrono::duration<double, std::milli>(run.MainThreadCpu).count();
}

// When the simulated scan wrote its last level, from its journal.
std::optional<Clock::time_point> LastLevelWritten(const std::string& journal) {
    std::ifstream lines(journal);
    const std::string event = "@LastLevelWritten ";
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(event, 0) != 0) continue;
        return Clock::time_point(std::chrono::nanoseconds(std::stoll(line.substr(event.size()))));
    }
    return std::nullopt;
}

// The checksum of the first bytes of a file, to see that two recordings agree.
std::uint64_t FileChecksum(const std::string& path, std::uintmax_t bytes) {
    std::ifstream file(path, std::ios::binary);
    std::vector<char> content(bytes);
    file.read(content.data(), static_cast<std::streamsize>(bytes));
    return sim::Checksum(sim::kChecksumStart, content.data(),
                         static_cast<std::size_t>(file.gcount()));
}

// tablesweep over the default one-second scan: how soon after the last level
// the process has ended, and how much of the scan it spent on the CPU.
void TableSweepScan(Bench& bench) {
    const std::string folder = RunFolder("tablesweep-scan");
    const std::string journal = folder + "/journal.txt";
    std::vector<double> toExit, teardown, cpu, ownCpu, wall, switches;
    for (int i = 0; i < kScanRuns; ++i) {
        std::filesystem::remove(journal);
        const ChildRun run = Run(
            bench,
            Marked(Spec(Program("tablesweep"), folder, {{"JOURNAL", journal}}), "Freq: 800000\t"));
        const auto lastLevel = LastLevelWritten(journal);
        if (!run.Completed || !run.SawMark || !lastLevel) continue;
        toExit.push_back(Milliseconds(*lastLevel, run.Exited));
        // From the last level line to the end of the process.
        teardown.push_back(Milliseconds(run.MarkLine, run.Exited));
        cpu.push_back(CpuMs(run));
        ownCpu.push_back(MainThreadCpuMs(run));
        wall.push_back(Milliseconds(run.Started, run.Exited));
        switches.push_back(static_cast<double>(run.VoluntarySwitches));
    }
    const double limit = kPollPeriodMs + Median(teardown);
    bench.Figures.push_back({"tablesweep: last level to exit, vs 10 ms poll + teardown", "ms",
                             Median(toExit), limit, Target::RatioAtMost, 1.2});
    bench.Figures.push_back({"tablesweep: the same, worst run", "ms",
                             toExit.empty() ? 0 : *std::max_element(toExit.begin(), toExit.end()),
                             limit, Target::RatioAtMost, 1.2});
    // The program's own thread: the library's scan thread is not the program's.
    bench.Figures.push_back({"tablesweep: CPU of the program's thread over the 1 s scan, vs wall time",
                             "ms", Median(ownCpu), Median(wall), Target::RatioBelow, 0.02});
    bench.Figures.push_back({"tablesweep: the same, all threads (the library's scan thread too)", "ms",
                             Median(cpu), Median(wall), Target::None, 0});
    bench.Notes.push_back(
        Text("tablesweep, 1 s scan: %.0f voluntary context switches (median), the sleeps of "
             "the program and of the library's scan thread.",
             Median(switches)));
}

// tablesweep with the library far ahead of the printing: no slot to wait for.
void TableSweepAhead(Bench& bench) {
    const std::string folder = RunFolder("tablesweep-ahead");
    std::vector<double> cpu, wall, switches;
    for (int i = 0; i < kAheadRuns; ++i) {
        const ChildRun run =
            Run(bench, Spec(Program("tablesweep"), folder, {{"SCAN_SLOT_US", "0"}}));
        if (!run.Completed) continue;
        cpu.push_back(CpuMs(run));
        wall.push_back(Milliseconds(run.Started, run.Exited));
        switches.push_back(static_cast<double>(run.VoluntarySwitches));
    }
    bench.Figures.push_back({"tablesweep: CPU with the library ahead, vs its wall time", "ms",
                             Median(cpu), Median(wall), Target::None, 0});
    bench.Notes.push_back(Text(
        "tablesweep, library ahead: %.0f voluntary context switches (median); a run whose scan "
        "thread has not written slot 0 when the program first reads it sleeps once, 10 ms.",
        Median(switches)));
}

// stepsweep's whole run beside the bench's minimal program under the same
// simulated call time, taken in turn, first one and then the other first.
void StepSweepAgainstMinimal(Bench& bench, const char* tuneUs, int pairs, const char* name,
                             double bound) {
    const std::string folder = RunFolder(std::string("stepsweep-") + tuneUs);
    // Into a file: a pipe's reader woken for each line would add its noise.
    ChildSpec programSpec = Spec(Program("stepsweep"), folder, {{"TUNE_US", tuneUs}});
    ChildSpec minimalSpec =
        Spec(OwnProgram("bench_minimal_stepsweep"), folder, {{"TUNE_US", tuneUs}});
    programSpec.OutputFile = minimalSpec.OutputFile = folder + "/output.txt";
    const bench::RunsInTurn runs = bench::RunInTurn(
        [&](const ChildSpec& spec) { return Run(bench, spec); }, programSpec, minimalSpec, pairs);
    bench.Figures.push_back(
        {name, "ms", Median(runs.Program), Median(runs.Minimal), Target::RatioAtMost, bound});
    if (!runs.SameOutput) {
        bench.RunFailed = true;
        bench.Notes.push_back(std::string("The minimal program's lines differ from stepsweep's at "
                                          "VKSIM_TUNE_US=") +
                              tuneUs + ".");
    }
}

// What the tracer cannot avoid in a run, set beside it: the writes of its
// lines, or the scan watch's waking.
enum class TracerFloor { None, LineWrites, WatchWakes };

constexpr int kFloorRounds = 11;
constexpr int kWakeFloorRounds = 3;

void TracerFloorRows(Bench& bench, const std::string& program, const std::string& pace, TracerFloor floor,
                     const bench::RunsInTurn& runs, const std::string& trace, const std::string& folder) {
    const std::string ran = program + ": run traced, " + pace;
    if (floor == TracerFloor::LineWrites) {
        const double writes = bench::TraceWritesMs(trace, folder, kFloorRounds);
        const double untraced = Median(runs.Minimal);
        bench.Figures.push_back({program + ": untraced + its trace's writes alone, vs untraced run",
                                 "ms", untraced + writes, untraced, Target::None, 0});
        bench.Figures.push_back({ran + ", vs untraced + its trace's writes alone", "ms",
                                 Median(runs.Program), untraced + writes, Target::None, 0});
    }
    if (floor == TracerFloor::WatchWakes) {
        const double wakes = bench::WakingThreadCpuMs(bench::ScanSpan(trace), kWakeFloorRounds);
        const double untraced = Median(runs.MinimalCpu);
        bench.Figures.push_back({program + ": CPU, run traced, vs untraced run", "ms", Median(runs.ProgramCpu),
                                 untraced, Target::None, 0});
        bench.Figures.push_back({program + ": CPU, untraced + a thread waking each ms, vs untraced run",
                                 "ms", untraced + wakes, untraced, Target::None, 0});
        bench.Figures.push_back({program + ": CPU, run traced, vs untraced + a thread waking each ms",
                                 "ms", Median(runs.ProgramCpu), untraced + wakes, Target::None, 0});
    }
}

// A program run through the tracer, with the scan watch and the data file,
// beside the same program without it, taken in turn; and the trace of such a
// run replayed at its pace beside the traced run.
struct TracedSubject {
    std::string Program;
    std::string Library;  // the file it loads
    Settings Scenario;
    int Pairs;
    std::string Pace;  // for the figures' names
    Target Kind;
    double Bound;
    bool Replayed;     // a replay row as well
    TracerFloor Floor;
};

void TracedRuns(Bench& bench, const TracedSubject& subject) {
    const std::string folder = RunFolder(subject.Program + "-traced-" + subject.Pace);
    const std::string trace = folder + "/trace.txt";
    // The program with the tracer beside it, which forwards to the simulated
    // library where the programs stand.
    const auto overwrite = std::filesystem::copy_options::overwrite_existing;
    std::filesystem::copy_file(Program(subject.Program), folder + "/" + subject.Program, overwrite);
    std::filesystem::copy_file(kTraceFolder + "/" + subject.Library, folder + "/" + subject.Library,
                               overwrite);
    ChildSpec tracedSpec = Spec(folder + "/" + subject.Program, folder, subject.Scenario);
    tracedSpec.Environment = {{"VKTRACE_LIBRARY", Program(subject.Library)},
                              {"VKTRACE_JOURNAL", trace}};
    ChildSpec plainSpec = Spec(Program(subject.Program), folder, subject.Scenario);
    tracedSpec.OutputFile = plainSpec.OutputFile = folder + "/output.txt";
    bool traceWritten = true;
    const auto run = [&](const ChildSpec& spec) {
        const bool isTraced = &spec == &tracedSpec;
        // The tracer appends to its files.
        if (isTraced) {
            std::filesystem::remove(trace);
            std::filesystem::remove(trace + ".data");
        }
        ChildRun one = Run(bench, spec);
        if (isTraced && one.Completed) traceWritten = traceWritten && std::filesystem::exists(trace);
        return one;
    };
    const bench::RunsInTurn runs = bench::RunInTurn(run, tracedSpec, plainSpec, subject.Pairs);
    bench.Figures.push_back({subject.Program + ": run traced, " + subject.Pace + ", vs untraced run", "ms",
                             Median(runs.Program), Median(runs.Minimal), subject.Kind, subject.Bound});
    if (!runs.SameOutput || !traceWritten) {
        bench.RunFailed = true;
        bench.Notes.push_back(subject.Program + " through the tracer wrote other lines, or no trace.");
    }
    TracerFloorRows(bench, subject.Program, subject.Pace, subject.Floor, runs, trace, folder);
    if (!subject.Replayed) return;
    // The last traced run's trace, kept aside, replayed as the receiver's.
    const std::string replayed = folder + "/replayed.txt";
    std::filesystem::copy_file(trace, replayed, overwrite);
    if (std::filesystem::exists(trace + ".data")) {
        std::filesystem::copy_file(trace + ".data", replayed + ".data", overwrite);
    }
    ChildSpec replaySpec = Spec(Program(subject.Program), folder, {{"REPLAY", replayed}});
    replaySpec.OutputFile = tracedSpec.OutputFile;
    const bench::RunsInTurn replays = bench::RunInTurn(run, replaySpec, tracedSpec, subject.Pairs);
    bench.Figures.push_back({subject.Program + ": its trace replayed at the traced pace, vs traced run", "ms",
                             Median(replays.Program), Median(replays.Minimal), Target::RatioAtMost, 1.05});
    if (!replays.SameOutput) {
        bench.RunFailed = true;
        bench.Notes.push_back(subject.Program + " replaying its trace wrote other lines than traced.");
    }
}

void TracedPrograms(Bench& bench) {
    // Where the calls take no time, tracing each one shows most.
    TracedRuns(bench, {"stepsweep", "vkq250api.dll", {{"TUNE_US", "0"}}, kQuickPairs,
                       "calls take no time", Target::None, 0, false, TracerFloor::LineWrites});
    // At the default pace: the scan watch's and the data file's cost.
    TracedRuns(bench, {"stepsweep", "vkq250api.dll", {}, kTracedPairs, "default pace",
                       Target::RatioAtMost, 1.05, true, TracerFloor::None});
    TracedRuns(bench, {"tablesweep", "vkq210api.dll", {}, kTracedPairs, "default pace",
                       Target::RatioAtMost, 1.05, true, TracerFloor::WatchWakes});
    TracedRuns(bench, {"ifrecord", "vkq210api.dll", {}, kTracedPairs, "default pace",
                       Target::RatioAtMost, 1.05, true, TracerFloor::None});
}

// vktrace on long traces made of the last traced stepsweep's calls: summary,
// events, the replay's load and plot-trace against the same trace's lines
// split alone, their memory, and diff at two lengths, whose times must grow
// as the lengths do. The long trace is kept for the Windows leg; "" if none
// could be made.
std::string TraceReading(Bench& bench) {
    const std::string folder = RunFolder("vktrace");
    const std::string sample = kRunFolder + "/stepsweep-traced-default pace/trace.txt";
    const std::string longTrace = folder + "/long.txt";
    const std::string shorter[2] = {folder + "/a.txt", folder + "/b.txt"};
    const std::string longer[2] = {folder + "/a2.txt", folder + "/b2.txt"};
    bool written = bench::WriteLongTrace(sample, kLongTraceLines, longTrace);
    for (int i = 0; i < 2; ++i) {
        written = written && bench::WriteLongTrace(sample, kDiffLines, shorter[i]) &&
                  bench::WriteLongTrace(sample, 2 * kDiffLines, longer[i]);
    }
    if (!written) {
        bench.RunFailed = true;
        bench.Notes.push_back("No long trace could be made from " + sample + ".");
        return "";
    }
    const bench::TraceReaderPrograms programs = {Program("vktrace"), OwnProgram("bench_trace_load"),
                                                 OwnProgram("bench_minimal_split")};
    const bench::TraceReadersMeasured read = bench::MeasureTraceReaders(
        [&](const ChildSpec& spec) { return Run(bench, spec); },
        [&](const std::string& program, const std::vector<std::string>& arguments) {
            ChildSpec spec = Spec(program, folder, {});
            spec.Arguments = arguments;
            return spec;
        },
        programs, longTrace, folder + "/long.json", folder, kReadingRuns);
    // plot-trace once: it takes some 15 to 20 s. Its memory is the larger
    // of its own and its vktrace's.
    ChildSpec plot = Spec(kToolsFolder + "/plot-trace", folder, {});
    plot.Arguments = {longTrace, "-o", folder + "/long.png"};
    plot.OutputFile = folder + "/output.txt";
    const ChildRun drawn = Run(bench, plot);
    const double drawnMs = Milliseconds(drawn.Started, drawn.Exited);
    const std::string lines = std::to_string(kLongTraceLines / 1'000'000) + " M-line trace";
    bench::TraceReaderRows(read, "", "a " + lines, kLongTraceLines, kLinuxReaderBounds, bench.Figures,
                           bench.Notes);
    bench.Figures.push_back({"plot-trace of the same, vs its lines split alone", "ms", drawnMs, read.SplitMs,
                             Target::RatioAtMost, kPlotTraceBound});
    bench.Figures.push_back({"plot-trace of the same, vs vktrace events of it", "ms", drawnMs, read.EventsMs,
                             Target::None, 0});
    bench.Figures.push_back({"vktrace summary of the same: peak resident memory, vs " +
                                 Text("%.0f MiB", kReadingMemoryMiB),
                             "MiB", read.SummaryMiB, kReadingMemoryMiB, Target::RatioAtMost, 1.0});
    bench.Figures.push_back({"vktrace events of the same: peak resident memory, vs " +
                                 Text("%.0f MiB", kReadingMemoryMiB),
                             "MiB", read.EventsMiB, kReadingMemoryMiB, Target::RatioAtMost, 1.0});
    bench.Figures.push_back({"the replay's load of the same: peak resident memory, vs " +
                                 Text("%.0f MiB", kLoadMemoryMiB),
                             "MiB", read.LoadMiB, kLoadMemoryMiB, Target::None, 0});
    bench.Figures.push_back({"plot-trace of the same: peak resident memory (its vktrace's too), vs " +
                                 Text("%.0f MiB", kReadingMemoryMiB),
                             "MiB", static_cast<double>(drawn.PeakRssKilobytes) / 1024, kReadingMemoryMiB,
                             Target::RatioAtMost, 1.0});
    // diff of two traces of twice the length: twice the time, linear.
    ChildSpec diff = Spec(Program("vktrace"), folder, {});
    diff.Arguments = {"diff", shorter[0], shorter[1]};
    ChildSpec diff2 = diff;
    diff2.Arguments = {"diff", longer[0], longer[1]};
    diff.OutputFile = diff2.OutputFile = folder + "/output.txt";
    std::vector<double> diffMs, diff2Ms;
    for (int i = 0; i < kReadingRuns; ++i) {
        const ChildRun one = Run(bench, diff);
        const ChildRun two = Run(bench, diff2);
        diffMs.push_back(Milliseconds(one.Started, one.Exited));
        diff2Ms.push_back(Milliseconds(two.Started, two.Exited));
    }
    bench.Figures.push_back({"vktrace diff of two 2 M-line traces, vs twice two 1 M-line traces'", "ms",
                             Median(diff2Ms), 2 * Median(diffMs), Target::RatioAtMost, 1.1});
    // vktrace timeline's page of the long trace.
    const bench::TimelineRun timeline{OwnProgram("bench_launch"), Program("vktrace"),
                                      kToolsFolder + "/tests/headless.py", longTrace, folder, lines, kReadingRuns};
    bench.RunFailed = !bench::TimelineRows(timeline, bench.Figures, bench.Notes) || bench.RunFailed;
    for (const std::string& file : {folder + "/long.json", folder + "/long.png", shorter[0], shorter[1],
                                    longer[0], longer[1]}) {
        std::filesystem::remove(file);
    }
    return longTrace;
}

// ifrecord beside the plain fwrite loop, and what its position loop costs.
void IfRecord(Bench& bench) {
    const std::string folder = RunFolder("ifrecord");
    const std::string file = folder + "/IF.pcm";
    const std::string started = "Codec streaming properly started!";
    struct Recorder {
        ChildSpec Spec;
        std::vector<double> Rate, Cpu;
        std::optional<std::uint64_t> Content;  // of the first chunks recorded
    };
    ChildSpec polledSpec = Marked(Spec(OwnProgram("bench_plain_fwrite"), folder, {}), "Recording");
    polledSpec.Arguments = {"polled"};
    const Settings fastStream = {{"CODEC_RATE", "0"}};
    Recorder recorders[] = {
        {Marked(Spec(Program("ifrecord"), folder, fastStream), started), {}, {}, {}},
        {Marked(Spec(OwnProgram("bench_minimal_ifrecord"), folder, fastStream), started), {}, {}, {}},
        {Marked(Spec(OwnProgram("bench_plain_fwrite"), folder, {}), "Recording"), {}, {}, {}},
        {polledSpec, {}, {}, {}},
    };
    // The rate is taken from the line that starts the recording to the end
    // of the process.
    for (std::size_t round = 0; round < kRecordingRounds; ++round) {
        for (std::size_t which : Shuffled(std::size(recorders), round)) {
            Recorder& recorder = recorders[which];
            const ChildRun run = Run(bench, recorder.Spec);
            if (!run.Completed || !run.SawMark) continue;
            const auto bytes = static_cast<double>(std::filesystem::file_size(file));
            recorder.Rate.push_back(bytes / 1e3 / Milliseconds(run.MarkLine, run.Exited));
            recorder.Cpu.push_back(CpuMs(run));
            recorder.Content = FileChecksum(file, kRecordedBytes);
        }
    }
    const Recorder& program = recorders[0];
    const Recorder& minimal = recorders[1];
    const Recorder& plain = recorders[2];
    const Recorder& polled = recorders[3];
    bench.Figures.push_back({"ifrecord: throughput, fast stream, vs minimal program", "MB/s",
                             Median(program.Rate), Median(minimal.Rate), Target::RatioAtLeast, 0.9});
    bench.Figures.push_back({"ifrecord: CPU, fast stream, vs minimal program", "ms",
                             Median(program.Cpu), Median(minimal.Cpu), Target::None, 0});
    // Where the rest of the throughput goes: the library's stream with the
    // position loop, and the position loop alone, without the library.
    bench.Figures.push_back({"ifrecord: throughput, fast stream, vs plain fwrite loop", "MB/s",
                             Median(program.Rate), Median(plain.Rate), Target::None, 0});
    bench.Figures.push_back({"minimal program for ifrecord: throughput, vs plain fwrite loop", "MB/s",
                             Median(minimal.Rate), Median(plain.Rate), Target::None, 0});
    bench.Figures.push_back({"plain fwrite loop polled as ifrecord polls, vs plain loop", "MB/s",
                             Median(polled.Rate), Median(plain.Rate), Target::None, 0});
    for (const Recorder& recorder : recorders) {
        if (recorder.Content == program.Content) continue;
        bench.RunFailed = true;
        bench.Notes.push_back("A floor's file differs from ifrecord's recording: " + recorder.Spec.Program +
                              ".");
    }

    // At the stream's real pace the program's thread does nothing but the
    // position loop; the library's thread makes and writes the data.
    std::vector<double> loopCpu, recording;
    for (int i = 0; i < kRealTimeRuns; ++i) {
        const ChildRun run = Run(bench, Marked(Spec(Program("ifrecord"), folder, {}), started));
        if (!run.Completed || !run.SawMark) continue;
        loopCpu.push_back(MainThreadCpuMs(run));
        recording.push_back(Milliseconds(run.MarkLine, run.Exited));
    }
    bench.Figures.push_back({"ifrecord: program's thread CPU, real-time stream, vs wall time", "ms",
                             Median(loopCpu), Median(recording), Target::None, 0});
}

// Start-up to the first line and peak memory, each program beside its
// minimal program, which loads the same library and makes the same calls, in
// rounds. Below them stand the layers that the rest is made of, as
// information: a trivial program, the C++ runtime (the trivial program with
// it linked in) and the receiver library (the minimal stepsweep, which loads
// it as stepsweep does).
void StartUpAndMemory(Bench& bench) {
    struct Subject {
        std::string Name;
        ChildSpec Spec;
        std::vector<double> StartUp, Memory;
    };
    const std::string folder = RunFolder("start-up");
    const auto subject = [&](std::string name, const std::string& program, Settings settings) {
        return Subject{std::move(name), Spec(program, folder, std::move(settings)), {}, {}};
    };
    // The simulator's fastest pace, so that the runs are short.
    const Settings paces[] = {{{"SCAN_SLOT_US", "0"}}, {{"TUNE_US", "0"}}, {{"CODEC_RATE", "0"}}};
    const char* programs[] = {"tablesweep", "stepsweep", "ifrecord"};
    std::vector<Subject> subjects = {
        subject("trivial program", OwnProgram("bench_trivial"), {}),
        subject("trivial program + C++ runtime", OwnProgram("bench_trivial_runtime"), {}),
    };
    const std::size_t firstProgram = subjects.size();
    for (std::size_t i = 0; i < std::size(programs); ++i) {
        subjects.push_back(subject(programs[i], Program(programs[i]), paces[i]));
        subjects.push_back(subject(std::string("minimal program for ") + programs[i],
                                   OwnProgram(std::string("bench_minimal_") + programs[i]), paces[i]));
    }
    for (std::size_t round = 0; round < kStartUpRounds; ++round) {
        for (std::size_t which : Shuffled(subjects.size(), round)) {
            Subject& one = subjects[which];
            const ChildRun run = Run(bench, one.Spec);
            if (!run.Completed || !run.SawFirstLine) continue;
            one.StartUp.push_back(Milliseconds(run.Started, run.FirstLine));
            one.Memory.push_back(static_cast<double>(run.PeakRssKilobytes) / 1024);
        }
    }
    const Subject& trivial = subjects[0];
    const Subject& runtime = subjects[1];
    const Subject& minimalStepSweep = subjects[firstProgram + 3];
    // The rows of one measure: each program against its floor, then the layers.
    const auto rows = [&](const std::string& what, const char* unit,
                          std::vector<double> Subject::*values, Target kind, double bound) {
        const auto row = [&](const Subject& one, const Subject& floor, Target rowKind, double rowBound) {
            bench.Figures.push_back({one.Name + ": " + what + ", vs " + floor.Name, unit,
                                     Median(one.*values), Median(floor.*values), rowKind, rowBound});
        };
        for (std::size_t i = firstProgram; i < subjects.size(); i += 2) {
            row(subjects[i], subjects[i + 1], kind, bound);
        }
        row(runtime, trivial, Target::None, 0);
        row(minimalStepSweep, runtime, Target::None, 0);
        for (std::size_t i = firstProgram; i < subjects.size(); i += 2) {
            row(subjects[i], trivial, Target::None, 0);
        }
    };
    rows("start-up to first line", "ms", &Subject::StartUp, Target::ExcessAtMost, 0.5);
    rows("peak resident memory", "MiB", &Subject::Memory, Target::RatioAtMost, 1.2);
}

// The load average over the last minute: on a shared machine the figures
// mean little without it.
std::string Load() {
    std::string load;
    std::getline(std::ifstream("/proc/loadavg"), load);
    return load.substr(0, load.find(' '));
}

std::string Heading(const std::string& loadAtStart, Clock::duration took) {
    char date[32];
    const std::time_t now = std::time(nullptr);
    std::strftime(date, sizeof date, "%Y-%m-%d %H:%M %Z", std::localtime(&now));
    utsname system{};
    uname(&system);
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(took).count();
    return std::string("Benchmark of ") + date + " on " + system.sysname + " " + system.release +
           " " + system.machine + ", " + std::to_string(std::thread::hardware_concurrency()) +
           " logical CPUs, load average " + loadAtStart + " at the start and " + Load() +
           " at the end; the bench took " + std::to_string(seconds / 60) + " min " +
           std::to_string(seconds % 60) +
           " s.\nMedians over several runs; each limit is measured in the same bench run.\n\n";
}

}  // namespace

int main(int argc, char** argv) {
    const std::string resultsFile = argc > 1 ? argv[1] : RADIO_BENCH_RESULTS;
    std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
    std::puts("Running the benchmark; this takes some minutes (docs/bench.md has a run's time).");

    const Clock::time_point start = Clock::now();
    const std::string loadAtStart = Load();
    Bench bench;
    TableSweepScan(bench);
    TableSweepAhead(bench);
    StepSweepAgainstMinimal(bench, "0", kQuickPairs,
                            "stepsweep: run, calls take no time, vs minimal program", 1.1);
    StepSweepAgainstMinimal(bench, "500", kLatencyPairs,
                            "stepsweep: run, 0.5 ms calls, vs minimal program", 1.02);
    TracedPrograms(bench);
    const std::string longTrace = TraceReading(bench);
    IfRecord(bench);
    StartUpAndMemory(bench);
    bench::WineLegOutcome wine = bench::RunWineLegs(OwnProgram("bench_launch"), kRunFolder, longTrace,
                                                    kLongTraceLines);
    if (!longTrace.empty()) std::filesystem::remove(longTrace);
    bench.Figures.insert(bench.Figures.end(), wine.Figures.begin(), wine.Figures.end());
    bench.Notes.insert(bench.Notes.end(), wine.Notes.begin(), wine.Notes.end());
    bench.RunFailed = bench.RunFailed || wine.RunFailed;

    std::string report = Heading(loadAtStart, Clock::now() - start) + bench::Render(bench.Figures) + "\n";
    for (const std::string& note : bench.Notes) report += note + "\n";
    std::fputs(report.c_str(), stdout);
    std::ofstream(resultsFile) << report;
    std::printf("\nWritten to %s\n", resultsFile.c_str());
    return bench.RunFailed ? 1 : 0;
}
