#include "WineLeg.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <utility>

#include "Child.h"
#include "TraceReaders.h"

extern char** environ;

namespace bench {
namespace {
namespace fs = std::filesystem;

using Settings = std::vector<std::pair<std::string, std::string>>;

// Where Wine and strace were found when the bench was configured ("" if not).
const std::string kWine = RADIO_BENCH_WINE;
const std::string kStrace = RADIO_BENCH_STRACE;
const std::string kWinePrefix = RADIO_BENCH_WINE_PREFIX;
const std::string kWineServerScript = RADIO_BENCH_WINE_SERVER_SCRIPT;
// The Windows builds, "leg=folder,...".
const std::string kWineBuilds = RADIO_BENCH_WINE_BUILDS;

// A run through Wine takes some 150 ms, most of it Wine's own start, so the
// pairs are many.
constexpr int kPairs = 61;
// The readers' runs take seconds each.
constexpr int kReadingRounds = 3;

struct Leg {
    std::string Name;
    fs::path Build;
};

std::vector<Leg> Legs() {
    std::vector<Leg> legs;
    std::istringstream list(kWineBuilds);
    for (std::string entry; std::getline(list, entry, ',');) {
        const std::size_t equals = entry.find('=');
        if (equals != std::string::npos) legs.push_back({entry.substr(0, equals), entry.substr(equals + 1)});
    }
    return legs;
}

// A program of a Windows build and its floor, run at the fastest pace.
struct Subject {
    std::string Program;
    std::string Library;
    Settings Pace;
    std::string Run;  // what the run time figure says of the pace
    Target Kind;
    double Bound;
};

const Subject kSubjects[] = {
    {"stepsweep", "vkq250api.dll", {{"TUNE_US", "0"}}, "run, calls take no time", Target::RatioAtMost, 1.1},
    {"tablesweep", "vkq210api.dll", {{"SCAN_SLOT_US", "0"}}, "run, scan takes no time", Target::None, 0},
};

std::string Minimal(const Subject& subject) { return "bench_minimal_" + subject.Program + ".exe"; }

// The trace's readers of a Windows build and their floor, against bounds a
// little above what they took on 2027-01-05 (docs/bench.md).
const TraceReaderPrograms kReaders = {"vktrace.exe", "bench_trace_load.exe", "bench_minimal_split.exe"};
constexpr TraceReaderBounds kReaderBounds = {8, 19, 19};

// The programs of a leg in a folder of their own, their libraries beside
// them, as the tests stand them; false when the build lacks one.
bool Stage(const Leg& leg, const fs::path& folder) {
    fs::create_directories(folder);
    for (const Subject& subject : kSubjects) {
        const fs::path files[] = {leg.Build / "bin" / (subject.Program + ".exe"),
                                  leg.Build / "bench" / Minimal(subject), leg.Build / "bin" / subject.Library};
        for (const fs::path& file : files) {
            std::error_code failed;
            fs::copy_file(file, folder / file.filename(), fs::copy_options::overwrite_existing, failed);
            if (failed) return false;
        }
    }
    return true;
}

// The readers of a leg beside the programs; false when the build lacks one.
bool StageReaders(const Leg& leg, const fs::path& folder) {
    const fs::path files[] = {leg.Build / "bin" / kReaders.Vktrace, leg.Build / "bench" / kReaders.Load,
                              leg.Build / "bench" / kReaders.Split};
    for (const fs::path& file : files) {
        std::error_code failed;
        fs::copy_file(file, folder / file.filename(), fs::copy_options::overwrite_existing, failed);
        if (failed) return false;
    }
    return true;
}

// One Wine server for all the runs of the leg: Debian's closes the moment its
// last process ends, and a run that starts in that moment fails before it
// has begun (wine-server.sh says more).
void WineServer(const std::string& step) {
    std::system(("sh '" + kWineServerScript + "' " + step + " >/dev/null").c_str());
}

// Quiet, unattended Wine in a prefix of the bench's own; the bench's own
// simulator settings are not handed on (as Child.h says of every run).
void PrepareWine() {
    setenv("WINEPREFIX", kWinePrefix.c_str(), 1);
    setenv("WINEDEBUG", "-all", 1);
    setenv("WINEDLLOVERRIDES", "mscoree,mshtml=", 1);
    std::vector<std::string> settings;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        if (std::strncmp(*variable, "VKSIM_", 6) == 0) {
            const std::string text = *variable;
            settings.push_back(text.substr(0, text.find('=')));
        }
    }
    for (const std::string& name : settings) unsetenv(name.c_str());
    WineServer("start");
}

ChildSpec ThroughWine(const fs::path& folder, const std::string& executable, const Settings& pace) {
    ChildSpec spec;
    spec.Program = kWine;
    spec.Arguments = {(folder / executable).string()};
    spec.Folder = folder.string();
    spec.Settings = pace;
    // Into a file, as the Linux leg's runs.
    spec.OutputFile = (folder / "output.txt").string();
    return spec;
}

// The writes that reach standard output for each of its lines. Wine hands
// the program's standard output on under a descriptor of its own, so strace
// tells the writes by the file they go to.
std::optional<double> WritesPerLine(const fs::path& folder, const std::string& executable,
                                    const Settings& pace) {
    const fs::path output = folder / (executable + ".output.txt");
    const fs::path log = folder / (executable + ".strace.txt");
    std::string command = "cd '" + folder.string() + "' && env";
    for (const auto& [name, value] : pace) command += " VKSIM_" + name + "=" + value;
    command += " '" + kStrace + "' -f -y -qq -e trace=write -o '" + log.string() + "' '" + kWine + "' './" +
               executable + "' > '" + output.string() + "'";
    if (std::system(command.c_str()) != 0) return std::nullopt;
    std::size_t lines = 0;
    std::ifstream text(output, std::ios::binary);
    for (std::string line; std::getline(text, line);) ++lines;
    std::size_t writes = 0;
    const std::string target = "<" + output.string() + ">";
    std::ifstream calls(log);
    for (std::string call; std::getline(calls, call);) {
        const std::size_t at = call.find("write(");
        if (at != std::string::npos && call.find(target, at) != std::string::npos) ++writes;
    }
    if (lines == 0 || writes == 0) return std::nullopt;
    return static_cast<double>(writes) / static_cast<double>(lines);
}

// The readers through Wine on the Linux bench's long trace, which they read
// where it is.
void TraceReaders(const std::string& launcher, const Leg& leg, const fs::path& folder, const std::string& longTrace,
                  std::size_t lines, WineLegOutcome& outcome) {
    const std::string on = " (Wine, " + leg.Name + ")";
    if (longTrace.empty()) return;
    if (!StageReaders(leg, folder)) {
        outcome.Notes.push_back("No trace readers" + on + ": the build lacks vktrace.exe or the bench's floors.");
        return;
    }
    const std::string trace = fs::relative(longTrace, folder).string();
    const auto spec = [&](const std::string& program, const std::vector<std::string>& arguments) {
        ChildSpec one = ThroughWine(folder, program, {});
        one.Arguments.insert(one.Arguments.end(), arguments.begin(), arguments.end());
        return one;
    };
    // Once, untimed: the trace read into the page cache. A 32-bit build
    // reads no trace of more than 64 MiB (tracing.md), and says so.
    if (!RunChild(launcher, spec(kReaders.Vktrace, {"summary", trace})).Completed) {
        outcome.Notes.push_back("No trace readers" + on + ": vktrace.exe does not read a trace this long.");
        return;
    }
    const std::string json = (folder / "long.json").string();
    const TraceReadersMeasured read = MeasureTraceReaders(
        [&](const ChildSpec& one) { return RunChild(launcher, one); }, spec, kReaders, trace, "long.json",
        folder.string(), kReadingRounds);
    fs::remove(json);
    outcome.RunFailed = outcome.RunFailed || !read.OthersCompleted;
    TraceReaderRows(read, on, "the Linux bench's " + std::to_string(lines / 1'000'000) + " M-line trace", lines,
                    kReaderBounds, outcome.Figures, outcome.Notes);
}

void RunLeg(const std::string& launcher, const Leg& leg, const fs::path& folder, const std::string& longTrace,
            std::size_t lines, WineLegOutcome& outcome) {
    const std::string on = " (Wine, " + leg.Name + ")";
    for (const Subject& subject : kSubjects) {
        const ChildSpec programSpec = ThroughWine(folder, subject.Program + ".exe", subject.Pace);
        const ChildSpec minimalSpec = ThroughWine(folder, Minimal(subject), subject.Pace);
        // Once each, untimed: Wine's server up, the files read.
        RunChild(launcher, programSpec);
        RunChild(launcher, minimalSpec);
        const RunsInTurn runs = RunInTurn(
            [&](const ChildSpec& spec) {
                ChildRun run = RunChild(launcher, spec);
                outcome.RunFailed = outcome.RunFailed || !run.Completed;
                return run;
            },
            programSpec, minimalSpec, kPairs);
        outcome.Figures.push_back({subject.Program + ".exe" + on + ": " + subject.Run + ", vs minimal program",
                                   "ms", Median(runs.Program), Median(runs.Minimal), subject.Kind, subject.Bound});
        if (!runs.SameOutput) {
            outcome.RunFailed = true;
            outcome.Notes.push_back("The minimal Windows program's lines differ from " + subject.Program +
                                    ".exe's" + on + ".");
        }
    }
    TraceReaders(launcher, leg, folder, longTrace, lines, outcome);
    if (kStrace.empty()) return;
    for (const Subject& subject : kSubjects) {
        const auto program = WritesPerLine(folder, subject.Program + ".exe", subject.Pace);
        const auto minimal = WritesPerLine(folder, Minimal(subject), subject.Pace);
        if (!program || !minimal) {
            outcome.Notes.push_back("strace counted no writes of " + subject.Program + ".exe" + on + ".");
            continue;
        }
        // Against one write a line; the minimal program's count shows what
        // Wine itself adds.
        outcome.Figures.push_back({subject.Program + ".exe" + on + ": writes per line of standard output, vs one",
                                   "writes", *program, 1, Target::RatioAtMost, 1.1});
        outcome.Figures.push_back({"minimal program for " + subject.Program + ".exe" + on + ": the same, vs one",
                                   "writes", *minimal, 1, Target::None, 0});
    }
}

}  // namespace

WineLegOutcome RunWineLegs(const std::string& launcher, const std::string& runFolder, const std::string& longTrace,
                           std::size_t lines) {
    WineLegOutcome outcome;
    const std::vector<Leg> legs = Legs();
    if (kWine.empty() || legs.empty()) {
        outcome.Notes.push_back("No Windows leg: Wine or the Windows builds are not configured.");
        return outcome;
    }
    PrepareWine();
    for (const Leg& leg : legs) {
        const fs::path folder = fs::weakly_canonical(fs::path(runFolder) / ("wine-" + leg.Name));
        if (!Stage(leg, folder)) {
            outcome.Notes.push_back("No Windows leg " + leg.Name + ": build the windows-" + leg.Name +
                                    " preset first.");
            continue;
        }
        RunLeg(launcher, leg, folder, longTrace, lines, outcome);
    }
    WineServer("stop");
    if (kStrace.empty()) outcome.Notes.push_back("No write counts of the Windows leg: strace is not installed.");
    return outcome;
}

}  // namespace bench
