// vktrace end to end, on traces the tracer wrote over the simulated library:
// it refuses what the replay refuses in the replay's own words, never writes
// over what it reads, summarises, compares, and turns a trace into settings
// that make the plain simulator run as traced.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>

#include "Harness.h"
#include "TraceLines.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using Settings = std::vector<std::pair<std::string, std::string>>;
// Files planted in the run's folder: name and bytes.
using Files = std::vector<std::pair<std::string, std::string>>;

void PlantFiles(const Files& files, const fs::path& folder) {
    for (const auto& [name, bytes] : files) {
        fs::create_directories((folder / name).parent_path());
        std::ofstream(folder / name, std::ios::binary) << bytes;
    }
}

Outcome Vktrace(const std::vector<std::string>& arguments, const Files& files = {},
                const std::string& suffix = "", std::function<void(const fs::path&)> more = {}) {
    return RunProgram({.Program = "vktrace",
                       .Library = "",
                       .Prepare = [files, more](const fs::path& folder) {
                           PlantFiles(files, folder);
                           if (more) more(folder);
                       },
                       .FolderSuffix = suffix,
                       .Arguments = arguments});
}

// A traced run's trace and data file.
struct Taken {
    Outcome Run;
    std::string Data;
};

Taken Take(Run run) {
    run.Traced = true;
    Taken taken{RunProgram(run), ""};
    taken.Data = ReadFile(taken.Run.Folder / "trace.txt.data");
    EXPECT_FALSE(taken.Run.Trace.empty()) << "no trace of " << run.Program;
    return taken;
}

// The traces as a.txt and b.txt (with their data files).
Outcome Diff(const Taken& a, const Taken& b, const std::string& suffix, std::vector<std::string> options = {}) {
    Files files = {{"a.txt", a.Run.Trace}, {"b.txt", b.Run.Trace}};
    if (!a.Data.empty()) files.emplace_back("a.txt.data", a.Data);
    if (!b.Data.empty()) files.emplace_back("b.txt.data", b.Data);
    std::vector<std::string> arguments = {"diff", "a.txt", "b.txt"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    return Vktrace(arguments, files, suffix);
}

std::string LastLine(const Outcome& outcome) { return outcome.Lines.empty() ? "" : outcome.Lines.back(); }

// What the diff's last line says differs.
std::set<std::string> Differing(const Outcome& compared) {
    const std::string last = LastLine(compared);
    const std::string prefix = "they differ: ";
    if (last.rfind(prefix, 0) != 0) return {};
    const std::vector<std::string> parts = Split(last.substr(prefix.size()), ", ");
    return {parts.begin(), parts.end()};
}

// A trace edited: the first line holding `from` has it replaced by `to`
// ("" removes the line).
std::string Edited(const std::string& trace, const std::string& from, const std::string& to) {
    std::string edited = trace;
    const auto at = edited.find(from);
    EXPECT_NE(at, std::string::npos) << "no " << from;
    if (at == std::string::npos) return edited;
    if (to.empty()) {
        const auto start = edited.rfind('\n', at) + 1;
        edited.erase(start, edited.find('\n', at) + 1 - start);
    } else {
        edited.replace(at, from.size(), to);
    }
    return edited;
}

// ---- Refusals: one table, through vktrace and through the replay alike.

struct Refusal {
    const char* Name;
    std::string Trace;  // as replayed.txt; without one, no file at all
    std::string Reason;
    Files More = {};
    bool NoTrace = false;
};

std::ostream& operator<<(std::ostream& out, const Refusal& r) { return out << r.Name; }

const std::string kStart = "0.1 T1 | CodecStart 7 ptr ptr -> 1 | 1.0us | callback wrapped\n";
const std::string kStream = kStart +
                            "0.2 T2 | CodecRead 7 ptr 4096 -> 10 | 1.0us | delivered 10\n"
                            "0.2 T2 | @CodecCallback | 5.0us | result 0\n";

const Refusal kRefusals[] = {
    {"NoFile", "", "the trace can't be read: No such file or directory", {}, true},
    // Linux opens a folder to read and fails at the first read, Windows opens none.
    {"AFolder", "", "the trace can't be read: it is a folder", {{"replayed.txt/inside", ""}}, true},
    {"Empty", "", "the trace is empty"},
    {"LineBeyondTheBound", std::string((1 << 20) + 10, 'x'), "line 1: longer than 1048576 bytes"},
    {"NotATrace", "hello\n", "line 1: not a line of a trace"},
    // Tied by time, not by line order: a level before its BlockScan began.
    {"LevelBeforeItsScan",
     "0.1 T2 | @ScanLevel 0 1\n0.2 T1 | BlockScan 7 ptr 3 256 1000000 0 0 -> 1 | 1.0us\n",
     "line 1: a level before any BlockScan"},
    {"CallbackBeforeItsStart", "0.05 T2 | @CodecCallback | 5.0us | result 0\n" + kStart,
     "line 1: a codec callback before any CodecStart"},
    // The pages' two set-up examples into one journal.
    {"SecondRun",
     "0.000074 T10995 | @NotLoaded the maker's library /opt/vk-q250/vkq250api.dll could not be loaded\n"
     "0.000117 T10995 | @Missing OpenRadioDevice 0 -> 0\n0.000124 T10995 | @Unloaded\n"
     "0.000168 T10996 | @Loaded /opt/vk-q250/vkq250api.dll\n"
     "0.000193 T10996 | OpenRadioDevice 0 -> 7 | 9.4us\n",
     "line 4: a second run's @Loaded: a trace of one run is replayed"},
    {"StartEditedTo100000s",
     "0.1 T1 | OpenRadioDevice 0 -> 7 | 6.4us\n100000.0 T1 | CloseRadioDevice 7 -> 1 | 23.6us\n",
     "line 2: a time 99999 s after the lines before it end, beyond the 100 s that a trace may pause"},
    {"SecondLevelForASlot",
     "0.1 T1 | BlockScan 7 ptr 3 256 1000000 0 0 -> 1 | 1.0us\n0.2 T2 | @ScanLevel 1 200\n"
     "0.3 T2 | @ScanLevel 1 35\n",
     "line 3: a second level for slot 1 (line 2 has its first)"},
    {"DeliveredNotAdding",
     kStart + "0.2 T2 | CodecRead 7 ptr 4096 -> 10 | 1.0us | delivered 11\n0.2 T2 | @CodecCallback | 5.0us | result 0\n",
     "line 2: delivered 11 where the reads since line 1 come to 10"},
    {"DataFileMissing", kStream,
     "line 2: the data file replayed.txt.data holds 0 bytes, the trace has handed out 10 by here"},
    {"DataFileShort", kStream,
     "line 2: the data file replayed.txt.data holds 5 bytes, the trace has handed out 10 by here",
     {{"replayed.txt.data", "12345"}}},
    {"DataFileAFolder", kStream, "the data file replayed.txt.data is not a regular file",
     {{"replayed.txt.data/inside", ""}}},
};

class Refused : public ::testing::TestWithParam<Refusal> {};

TEST_P(Refused, InOneLineWithTheReplaysReasonAndNothingWritten) {
    const Refusal& r = GetParam();
    Files files = r.More;
    if (!r.NoTrace) files.emplace_back("replayed.txt", r.Trace);
    // Every subcommand takes its trace through the one loader: one of them shows it.
    const Outcome refused = Vktrace({"summary", "replayed.txt", "-o", "out.txt"}, files);
    EXPECT_EQ(refused.ExitCode, 2);
    EXPECT_EQ(refused.Errors, "vktrace: replayed.txt: " + r.Reason + "\n");
    EXPECT_EQ(refused.Output, "");
    EXPECT_FALSE(fs::exists(refused.Folder / "out.txt")) << "a refused trace writes nothing";
    const Outcome replayed = RunProgram({.Program = "stepsweep",
                                         .Settings = {{"REPLAY", "replayed.txt"}},
                                         .Prepare = [files](const fs::path& folder) { PlantFiles(files, folder); },
                                         .FolderSuffix = "replay"});
    EXPECT_EQ(replayed.Errors, "simulated vkq250api.dll: VKSIM_REPLAY=replayed.txt: " + r.Reason + "\n");
}

INSTANTIATE_TEST_SUITE_P(Traces, Refused, ::testing::ValuesIn(kRefusals),
                         [](const auto& param) { return std::string(param.param.Name); });

// ---- The command line.

const std::string kTrace =
    "0.000209 T20005 | @Loaded /opt/vk-q210/vkq210api.dll\n"
    "0.000248 T20005 | OpenRadioDevice 0 -> 7 | 6.4us\n"
    "0.050000 T20005 | CloseRadioDevice 7 -> 1 | 23.6us\n";

struct Line {
    const char* Name;
    std::vector<std::string> Arguments;
    std::string Errors;  // the whole of standard error
};

std::ostream& operator<<(std::ostream& out, const Line& l) { return out << l.Name; }

const Line kLines[] = {
    {"UnknownCommand", {"sum", "t.txt"}, "vktrace: no command sum; see vktrace --help\n"},
    {"UnknownOption", {"summary", "--cmd", "t.txt"}, "vktrace: summary: no option --cmd; see vktrace summary --help\n"},
    {"NoOperand", {"summary"}, "vktrace: summary takes one trace, not 0\n"},
    {"TooManyOperands", {"summary", "t.txt", "t.txt"}, "vktrace: summary takes one trace, not 2\n"},
    {"DiffOfOne", {"diff", "t.txt"}, "vktrace: diff takes two traces, not 1\n"},
    {"OutputWithoutItsFile", {"summary", "t.txt", "-o"}, "vktrace: summary: -o without its value\n"},
    {"BadTolerance", {"diff", "t.txt", "t.txt", "--time-tolerance", "-1"},
     "vktrace: diff: --time-tolerance -1: expected a ratio of at least 0, such as 0.25\n"},
    {"UnreadableOperand", {"summary", "nothing.txt"},
     "vktrace: nothing.txt: the trace can't be read: No such file or directory\n"},
    // -o naming what is read, under any name: refused before anything is written.
    {"OutputIsTheTrace", {"summary", "t.txt", "-o", "t.txt"}, "vktrace: can't write t.txt: it is the trace t.txt\n"},
    {"OutputIsTheTraceSpeltOtherwise", {"settings", "t.txt", "-o", "sub/../t.txt"},
     "vktrace: can't write sub/../t.txt: it is the trace t.txt\n"},
    {"OutputIsTheTraceThroughALink", {"events", "t.txt", "-o", "link.txt"},
     "vktrace: can't write link.txt: it is the trace t.txt\n"},
    {"OutputIsTheDataFile", {"summary", "t.txt", "-o", "t.txt.data"},
     "vktrace: can't write t.txt.data: it is the data file of t.txt\n"},
    {"OutputIsTheSecondTrace", {"diff", "t.txt", "u.txt", "-o", "u.txt"},
     "vktrace: can't write u.txt: it is the trace u.txt\n"},
};

class CommandLine : public ::testing::TestWithParam<Line> {};

TEST_P(CommandLine, IsRefusedInOneLineAndNothingIsWritten) {
    const Line& l = GetParam();
    const Files files = {{"t.txt", kTrace}, {"u.txt", kTrace}, {"t.txt.data", "bytes"}, {"sub/keep", ""}};
    const Outcome refused = Vktrace(l.Arguments, files, "", [](const fs::path& folder) {
        fs::create_symlink("t.txt", folder / "link.txt");
    });
    EXPECT_EQ(refused.ExitCode, 2);
    EXPECT_EQ(refused.Errors, l.Errors);
    EXPECT_EQ(refused.Output, "");
    EXPECT_EQ(ReadFile(refused.Folder / "t.txt"), kTrace);
    EXPECT_EQ(ReadFile(refused.Folder / "u.txt"), kTrace);
    EXPECT_EQ(ReadFile(refused.Folder / "t.txt.data"), "bytes");
}

INSTANTIATE_TEST_SUITE_P(Lines, CommandLine, ::testing::ValuesIn(kLines),
                         [](const auto& param) { return std::string(param.param.Name); });

TEST(Vktrace, SaysItsUsageWithoutArgumentsAndOnHelp) {
    const Outcome bare = Vktrace({});
    EXPECT_EQ(bare.ExitCode, 2);
    EXPECT_EQ(bare.Errors.rfind("usage: vktrace summary TRACE", 0), 0u) << bare.Errors;
    const Outcome help = Vktrace({"--help"}, {}, "help");
    EXPECT_EQ(help.ExitCode, 0);
    EXPECT_EQ(help.Output, bare.Errors);
    EXPECT_EQ(help.Errors, "");
}

// A subcommand's help: its line of the usage and what it does, with the
// usage's common lines, and nothing of the other subcommands'.
struct Help {
    std::vector<std::string> Arguments;
    std::string Synopsis;  // its first line
};

const Help kHelps[] = {
    {{"summary", "--help"}, "usage: vktrace summary TRACE [-o FILE]"},
    {{"events", "-h"}, "usage: vktrace events TRACE [-o FILE]"},
    {{"settings", "t.txt", "--help"}, "usage: vktrace settings TRACE [--cmd] [-o FILE]"},
    {{"diff", "--time-tolerance", "0.5", "--help"}, "usage: vktrace diff A B [--time-tolerance RATIO] [-o FILE]"},
};

TEST(Vktrace, SaysASubcommandsUsageAloneOnItsHelp) {
    const std::vector<std::string> whole = Vktrace({"--help"}, {}, "whole").Lines;
    ASSERT_FALSE(whole.empty());
    for (const Help& h : kHelps) {
        const std::string& name = h.Arguments[0];
        SCOPED_TRACE(name);
        const Outcome help = Vktrace(h.Arguments, {}, name);
        EXPECT_EQ(help.ExitCode, 0);
        EXPECT_EQ(help.Errors, "");
        const std::vector<std::string>& lines = help.Lines;
        ASSERT_GT(lines.size(), 2u) << help.Output;
        EXPECT_EQ(lines[0], h.Synopsis);
        // The rest as the whole usage has it, in its order, to its last line.
        auto at = whole.begin();
        for (std::size_t i = 1; i < lines.size(); ++i) {
            at = std::find(at, whole.end(), lines[i]);
            EXPECT_NE(at, whole.end()) << "not in the whole usage, or out of its order: " << lines[i];
        }
        EXPECT_EQ(lines.back(), whole.back());
        EXPECT_NE(help.Output.find("\n  " + name + " "), std::string::npos) << "what it does is not said";
        for (const Help& other : kHelps) {
            const std::string& otherName = other.Arguments[0];
            if (otherName == name) continue;
            EXPECT_EQ(help.Output.find("vktrace " + otherName + " "), std::string::npos) << otherName;
            EXPECT_EQ(help.Output.find("\n  " + otherName + " "), std::string::npos) << otherName;
        }
    }
}

TEST(Vktrace, WritesWhereMinusONamesItAndNothingOnStandardOutput) {
    const Outcome written = Vktrace({"summary", "t.txt", "-o", "summary.txt"}, {{"t.txt", kTrace}});
    EXPECT_EQ(written.ExitCode, 0);
    EXPECT_EQ(written.Output, "");
    const std::string summary = ReadFile(written.Folder / "summary.txt");
    EXPECT_NE(summary.find("CloseRadioDevice"), std::string::npos) << summary;
}

// ---- summary

struct Summarised {
    const char* Name;
    Run Traced;
    std::vector<std::string> Shown;  // lines, or parts of lines, of the summary
};

std::ostream& operator<<(std::ostream& out, const Summarised& s) { return out << s.Name; }

const Summarised kSummarised[] = {
    {"StepSweepWithFailures",
     {.Program = "stepsweep", .Settings = {{"TUNE_US", "0"}, {"SETFREQ_FAIL_FREQS", "90000000"}, {"GETSS_FAIL_CALLS", "7"}}},
     {"thread  entry point       calls  failed", "  SetFreqPipelined   1002       1", "  GetSSPipelined     1000       1",
      "failed calls (2):", "SetFreqPipelined 7 90000000 0 3 -> 4", "GetSSPipelined 7 ptr ptr ptr ptr -> 4"}},
    {"TableSweep", {.Program = "tablesweep", .Settings = {{"SCAN_SLOT_US", "100"}}},
     {"block scan, line 8: 1001 of 1001 slots, first level"}},
    // At the stream's own rate its first callbacks may end before
    // CodecStart does, and stand before its line: no line number is fixed.
    {"IfRecord", {.Program = "ifrecord", .Settings = {{"CODEC_RATE", "0"}}},
     {"codec stream, line ", " callbacks, the largest gap ", "@CodecCallback", "CodecRead"}},
    {"LibraryLackingEntryPoints", {.Program = "tablesweep", .Library = "no-setup"},
     {"departures (", "@NotExported SetPower", "@Missing SetPower 7 1 -> 0"}},
};

class Summary : public ::testing::TestWithParam<Summarised> {};

TEST_P(Summary, ShowsWhereTheTimeWentAndWhatDeparted) {
    const Summarised& s = GetParam();
    const Taken traced = Take(s.Traced);
    const Outcome summary = Vktrace({"summary", "trace.txt"}, {{"trace.txt", traced.Run.Trace}, {"trace.txt.data", traced.Data}});
    EXPECT_EQ(summary.ExitCode, 0) << summary.Errors;
    EXPECT_EQ(summary.Errors, "");
    EXPECT_EQ(summary.Output.rfind("trace.txt: " + std::to_string(Split(traced.Run.Trace, "\n").size() - 1) + " lines, one run of ", 0), 0u)
        << summary.Output;
    for (const std::string& shown : s.Shown) EXPECT_NE(summary.Output.find(shown), std::string::npos) << shown << "\n" << summary.Output;
}

INSTANTIATE_TEST_SUITE_P(Traces, Summary, ::testing::ValuesIn(kSummarised),
                         [](const auto& param) { return std::string(param.param.Name); });

// ---- diff

// Pairs that differ in one thing each: the last line names it alone.
TEST(Diff, FindsOneResultOneArgumentOneMissingCallAndOneLevel) {
    const Taken steps = Take({.Program = "stepsweep", .Settings = {{"TUNE_US", "0"}}});
    const Taken scan = Take({.Program = "tablesweep", .Settings = {{"SCAN_SLOT_US", "100"}}, .FolderSuffix = "scan"});
    const std::string& trace = steps.Run.Trace;
    struct Pair {
        const char* Name;
        const Taken& Base;
        std::string Edited;
        std::string Shown;
        std::string Last;
    };
    const std::vector<TraceLine> levels =
        Where(ParseTrace(scan.Run.Trace), [](const TraceLine& line) { return line.IsLevel(); });
    ASSERT_FALSE(levels.empty());
    const std::string first = levels.front().Journal;  // "@ScanLevel <slot> <level>"
    const std::string other = first.substr(0, first.rfind(' ') + 1) + (first.back() == '9' ? "1" : "9");
    const Pair pairs[] = {
        {"result", steps, Edited(trace, "SetFreqPipelined 7 88100000 0 3 -> 0", "SetFreqPipelined 7 88100000 0 3 -> 4"),
         "results that differ: 1", "they differ: results"},
        {"argument", steps, Edited(trace, "SetAtten 7 0 -> 1", "SetAtten 7 1 -> 1"), "arguments that differ: 1",
         "they differ: arguments"},
        {"missing call", steps, Edited(trace, "| SetAGC 7 3 -> 1", ""), "; B has nothing; they meet again at A line 7, B line 6",
         "they differ: calls"},
        {"level", scan, Edited(scan.Run.Trace, "| " + first + "\n", "| " + other + "\n"), "levels: 1 of 1001 differ",
         "they differ: levels"},
    };
    for (const Pair& pair : pairs) {
        SCOPED_TRACE(pair.Name);
        Taken edited{pair.Base.Run, pair.Base.Data};
        edited.Run.Trace = pair.Edited;
        const Outcome same = Diff(pair.Base, pair.Base, std::string(pair.Name) + "-same");
        EXPECT_EQ(same.ExitCode, 0) << same.Output;
        EXPECT_EQ(LastLine(same), "alike");
        const Outcome differ = Diff(pair.Base, edited, pair.Name);
        EXPECT_EQ(differ.ExitCode, 1) << differ.Output << differ.Errors;
        EXPECT_NE(differ.Output.find(pair.Shown), std::string::npos) << differ.Output;
        EXPECT_EQ(LastLine(differ), pair.Last) << differ.Output;
    }
}

// The trace with each tuning call's duration times the factor: the same run
// at another pace, which no busy moment of the machine can blur.
std::string Paced(const std::string& trace, double factor) {
    std::istringstream lines(trace);
    std::string paced;
    for (std::string line; std::getline(lines, line);) {
        const auto journal = line.find(" | ");
        const auto duration = journal == std::string::npos ? journal : line.find(" | ", journal + 3);
        const std::string call = journal == std::string::npos ? "" : line.substr(journal + 3);
        if (duration != std::string::npos &&
            (call.rfind("SetFreqPipelined ", 0) == 0 || call.rfind("GetSSPipelined ", 0) == 0)) {
            const auto unit = line.find("us", duration + 3);
            const double us = std::stod(line.substr(duration + 3, unit - duration - 3));
            char field[32];
            std::snprintf(field, sizeof field, "%.1f", us * factor);
            line.replace(duration + 3, unit - duration - 3, field);
        }
        paced += line + "\n";
    }
    return paced;
}

// The pace: a traced run against itself with its tuning calls 10 % longer
// (within the default tolerance), three times as long (beyond it), and three
// times as long under a tolerance wide enough.
TEST(Diff, FindsThePace) {
    const Taken run = Take({.Program = "stepsweep", .Settings = {{"TUNE_US", "1000"}}});
    const auto at = [&](double factor) {
        Taken paced = run;
        paced.Run.Trace = Paced(run.Run.Trace, factor);
        return paced;
    };
    const Outcome alike = Diff(run, at(1.1), "alike");
    EXPECT_EQ(alike.ExitCode, 0) << alike.Output;
    EXPECT_EQ(LastLine(alike), "alike") << alike.Output;
    const Outcome differ = Diff(run, at(3), "differ");
    EXPECT_EQ(differ.ExitCode, 1) << differ.Output;
    EXPECT_EQ(LastLine(differ), "they differ: durations") << differ.Output;
    const Outcome tolerated = Diff(run, at(3), "tolerated", {"--time-tolerance", "0.7"});
    EXPECT_EQ(tolerated.ExitCode, 0) << tolerated.Output;
}

// The first 1,280,000 bytes of a recording are the program's; how many
// rounds of the stream come before its stop takes effect is its time, which
// diff says apart as the stream's tail.
constexpr std::size_t kRecording = 1280000;

// A recording's trace without its last callback: the same run, stopped a
// round sooner.
Taken StoppedSooner(const Taken& run) {
    const std::vector<std::string> lines = Split(run.Run.Trace, "\n");
    std::size_t last = lines.size();
    while (last > 0 && lines[last - 1].find("| @CodecCallback |") == std::string::npos) --last;
    EXPECT_GT(last, 0u) << "no callback";
    std::size_t first = last - 1;  // its reads stand before it, after the callback before it
    while (first > 0 && lines[first - 1].find("| @CodecCallback |") == std::string::npos) --first;
    Taken sooner{run.Run, ""};
    sooner.Run.Trace.clear();
    std::size_t delivered = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const bool read = lines[i].find("| CodecRead ") != std::string::npos;
        if (i >= first && i < last && (read || i + 1 == last)) continue;
        if (read && i < first) delivered = std::stoul(lines[i].substr(lines[i].rfind("delivered ") + 10));
        if (!lines[i].empty()) sooner.Run.Trace += lines[i] + "\n";
    }
    sooner.Data = run.Data.substr(0, delivered);
    return sooner;
}

// A recording's tail is the stream's tail; a callback that differs within
// it is the stream, and so is a byte within the shorter file.
TEST(Diff, SaysTheStreamsTailApartFromTheStream) {
    const Taken run = Take({.Program = "ifrecord"});
    ASSERT_GE(run.Data.size(), kRecording);
    const Taken sooner = StoppedSooner(run);
    const Outcome tail = Diff(run, sooner, "tail");
    EXPECT_EQ(tail.ExitCode, 1) << tail.Output << tail.Errors;
    EXPECT_EQ(LastLine(tail), "they differ: stream's tail") << tail.Output;
    EXPECT_NE(tail.Output.find("; A goes on for 1 more before its stop"), std::string::npos) << tail.Output;
    EXPECT_NE(tail.Output.find("data files' bytes: " + std::to_string(sooner.Data.size()) + " compared, alike"),
              std::string::npos)
        << tail.Output;
    Taken flipped = sooner;
    flipped.Data[1000] = static_cast<char>(flipped.Data[1000] ^ 1);
    EXPECT_EQ(LastLine(Diff(run, flipped, "byte")), "they differ: data files, data files' bytes, stream's tail");
    // The tenth callback answers otherwise: the stream differs from there.
    Taken other = sooner;
    std::size_t at = 0;
    for (int callback = 0; callback < 10 && at != std::string::npos; ++callback) {
        at = other.Run.Trace.find("| @CodecCallback |", at + 1);
    }
    ASSERT_NE(at, std::string::npos);
    at = other.Run.Trace.find("| result 0", at);
    other.Run.Trace.replace(at, 10, "| result 1");
    const Outcome part = Diff(run, other, "part");
    EXPECT_NE(part.Output.find("their results differ from callback 10\n"), std::string::npos) << part.Output;
    EXPECT_EQ(Differing(part), (std::set<std::string>{"stream", "data files"})) << part.Output;
}

// A Windows and a Linux trace of the same run: alike but for times, and
// for a recording's tail.
TEST(Diff, FindsAWindowsAndALinuxTraceOfOneRunAlikeButForTimes) {
    if (!WineLeg()) GTEST_SKIP() << "for the Windows legs, which have both builds";
    for (const char* program : {"tablesweep", "stepsweep", "ifrecord"}) {
        SCOPED_TRACE(program);
        // At the stream's own rate: a stream as fast as it goes calls back as
        // often as the machine lets it.
        const Settings settings = {{"TUNE_US", "0"}, {"SCAN_SLOT_US", "100"}, {"CODEC_CHUNKS", "4096,1000,0"}};
        Settings used;
        for (const auto& setting : settings) {
            const bool fits = std::string(program) == "stepsweep" ? setting.first == "TUNE_US"
                              : std::string(program) == "tablesweep" ? setting.first == "SCAN_SLOT_US"
                                                                     : setting.first.rfind("CODEC", 0) == 0;
            if (fits) used.push_back(setting);
        }
        const Taken windows = Take({.Program = program, .Settings = used, .FolderSuffix = std::string(program) + "-windows"});
        const Taken linux = Take({.Program = program, .Settings = used, .FolderSuffix = std::string(program) + "-linux", .LinuxBuild = true});
        const Outcome compared = Diff(windows, linux, program);
        std::set<std::string> differing = Differing(compared);
        differing.erase("durations");
        differing.erase("stream's tail");
        EXPECT_TRUE(differing.empty()) << compared.Output;
        EXPECT_EQ(compared.ExitCode, LastLine(compared) == "alike" ? 0 : 1) << compared.Output;
        EXPECT_NE(compared.Output.find("alike in order, arguments and results"), std::string::npos) << compared.Output;
        if (std::string(program) == "ifrecord") {
            EXPECT_GE(std::min(windows.Data.size(), linux.Data.size()), kRecording);
        }
    }
}

// ---- settings: the round trip

// The settings lines "export VKSIM_NAME=value" (the value maybe in single
// quotes), as a shell would set them.
Settings ShellSettings(const std::string& text) {
    Settings settings;
    for (const std::string& line : Split(text, "\n")) {
        if (line.empty() || line[0] == '#') continue;
        EXPECT_EQ(line.rfind("export VKSIM_", 0), 0u) << line;
        const auto equals = line.find('=');
        std::string value = line.substr(equals + 1);
        if (!value.empty() && value.front() == '\'') {
            std::string unquoted;
            for (std::size_t i = 1; i + 1 < value.size(); ++i) {
                if (value.compare(i, 4, "'\\''") == 0) {
                    unquoted += '\'';
                    i += 3;
                } else {
                    unquoted += value[i];
                }
            }
            value = unquoted;
        }
        settings.emplace_back(line.substr(13, equals - 13), value);
    }
    return settings;
}

// The same settings for cmd.exe: set "VKSIM_NAME=value".
Settings CmdSettings(const std::string& text) {
    Settings settings;
    for (std::string line : Split(text, "\n")) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line.rfind("rem ", 0) == 0) continue;
        EXPECT_EQ(line.rfind("set \"VKSIM_", 0), 0u) << line;
        const auto equals = line.find('=');
        settings.emplace_back(line.substr(11, equals - 11), line.substr(equals + 1, line.size() - equals - 2));
    }
    return settings;
}

struct RoundTrip {
    const char* Name;
    const char* Program;
    Settings Traced;
};

std::ostream& operator<<(std::ostream& out, const RoundTrip& r) { return out << r.Name; }

// For each program a failure by call, a failure by frequency (for ifrecord,
// which tunes nothing, the stream's own chunks) and a slow pace or stream.
const RoundTrip kRoundTrips[] = {
    {"StepSweepFailingByCall", "stepsweep", {{"SETFREQ_FAIL_CALLS", "5,300-301"}, {"GETSS_FAIL_CALLS", "9"}}},
    {"StepSweepFailingByFrequency", "stepsweep", {{"GETSS_FAIL_FREQS", "95900000"}, {"SETFREQ_FAIL_FREQS", "90000000"}}},
    {"StepSweepSlow", "stepsweep", {{"TUNE_US", "400"}}},
    {"TableSweepFailingByCall", "tablesweep", {{"RESULT_SetAtten", "0"}}},
    {"TableSweepFailingBySlot", "tablesweep", {{"SCAN_NEVER", "500"}, {"SCAN_SLOT_US", "200"}}},
    {"TableSweepSlow", "tablesweep", {{"SCAN_SLOT_US", "2000"}}},
    {"IfRecordFailingByCall", "ifrecord", {{"RESULT_SetAGC", "0"}}},
    // Rounds of 9192 bytes, 18 ms apart: the program stops the stream within
    // a round of its last, under a sanitizer too.
    {"IfRecordInChunks", "ifrecord", {{"CODEC_CHUNKS", "4096,4096,1000,0"}}},
    {"IfRecordSlow", "ifrecord", {{"CODEC_RATE", "256000"}}},
};

class Settled : public ::testing::TestWithParam<RoundTrip> {};

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// A traced run and the run of the simulator set as its trace says, one after
// the other, compared. A pair taken again takes the folders of the one before.
struct Trip {
    Taken Traced, Settled;
    std::string Settings;  // as vktrace wrote them for a shell
    Outcome Compared;
};

// The settings vktrace derives from a traced run, as a shell would set them.
Settings Derived(const Taken& taken, const std::string& suffix, std::string* text = nullptr) {
    const Files files = {{"trace.txt", taken.Run.Trace}, {"trace.txt.data", taken.Data}};
    const Outcome shell = Vktrace({"settings", "trace.txt"}, files, suffix);
    EXPECT_EQ(shell.ExitCode, 0) << shell.Errors;
    if (text != nullptr) *text = shell.Output;
    return ShellSettings(shell.Output);
}

Trip TakeTrip(const RoundTrip& r) {
    Trip trip{Take({.Program = r.Program, .Settings = r.Traced}), {}, "", {}};
    const Settings derived = Derived(trip.Traced, "shell", &trip.Settings);
    const Files files = {{"trace.txt", trip.Traced.Run.Trace}, {"trace.txt.data", trip.Traced.Data}};
    const Outcome cmd = Vktrace({"settings", "--cmd", "trace.txt"}, files, "cmd");
    EXPECT_EQ(CmdSettings(cmd.Output), derived) << "the same settings for cmd.exe";
    trip.Settled = Take({.Program = r.Program, .Settings = derived, .FolderSuffix = "settled"});
    EXPECT_EQ(trip.Settled.Run.Errors, "") << "the simulator accepts every setting";
    trip.Compared = Diff(trip.Traced, trip.Settled, "diff", {"--time-tolerance", "0.1"});
    return trip;
}

// The durations that the settings set: the tuner's, the scan's and the
// stream's pace. How long any other call takes (a read, a stop, an open) is
// the machine's, which no setting names and a loaded machine stretches.
const std::set<std::string> kPacedRows = {"SetFreqPipelined", "GetSSPipelined", "@ScanLevel (the last)",
                                          "@CodecCallback (the gap)"};

// What the diff says differs, its durations only where a paced row is apart.
std::set<std::string> DifferingInPace(const Outcome& compared) {
    std::set<std::string> differing = Differing(compared);
    if (differing.count("durations") == 0) return differing;
    bool paceApart = false;
    for (const std::string& line : compared.Lines) {
        const std::string mark = "  apart";
        if (line.rfind("  ", 0) != 0 || line.size() < mark.size() ||
            line.compare(line.size() - mark.size(), mark.size(), mark) != 0) {
            continue;
        }
        const std::string row = line.substr(2, line.find("  ", 2) - 2);
        paceApart = paceApart || kPacedRows.count(row) != 0;
    }
    if (!paceApart) differing.erase("durations");
    return differing;
}

// The pace settings alike within 10 %, each absent one at the simulator's
// default (the settings leave a default out): a run set to a pace gives that
// pace again.
bool KeepsItsPace(const Settings& set, const Settings& again) {
    const std::map<std::string, double> defaults = {{"TUNE_US", 200}, {"SCAN_SLOT_US", 1000}, {"CODEC_RATE", 512000}};
    const auto value = [](const Settings& settings, const std::string& name, double otherwise) {
        const auto found = std::find_if(settings.begin(), settings.end(), [&](const auto& s) { return s.first == name; });
        return found == settings.end() ? otherwise : std::stod(found->second);
    };
    for (const auto& [name, otherwise] : defaults) {
        const double a = value(set, name, otherwise);
        const double b = value(again, name, otherwise);
        if (std::abs(a - b) > 0.1 * std::max(a, b)) return false;
    }
    return true;
}

// Calls, arguments, results, levels and readings are judged on every pair,
// and the stream and its bytes up to the program's stop. The medians of the
// paced rows within 10 % are judged where the build is not sanitized (a sanitizer stretches the
// program's own time between calls, unevenly) and where the machine stretches
// a set time by less than that: a pair apart in durations alone is taken
// again, up to three times in all, and then judged only if two traced runs
// of the same settings keep one pace and the settled run keeps the pace it
// was set to. Settings that get the pace wrong part every pair on a quiet
// machine.
TEST_P(Settled, TheSimulatorSetAsTheTraceSaysRunsAlike) {
    const RoundTrip& r = GetParam();
    Trip trip = TakeTrip(r);
    bool timesJudged = !kSanitized;
    for (int attempt = 1; timesJudged && DifferingInPace(trip.Compared) == std::set<std::string>{"durations"};
         ++attempt) {
        if (attempt == 3) {
            // A settled run can't be held closer to its trace than two traced
            // runs of the very same settings are to each other now: a busy
            // machine stretches a paced call by its own delays, unevenly.
            const Taken again = Take({.Program = r.Program, .Settings = r.Traced, .FolderSuffix = "again"});
            timesJudged = DifferingInPace(Diff(trip.Traced, again, "steady", {"--time-tolerance", "0.1"})).count(
                              "durations") == 0;
            std::cerr << "note: two traced runs of the same settings "
                      << (timesJudged ? "keep one pace" : "differ in pace on this machine now; the durations are not judged")
                      << "\n";
            // Nor closer than the machine keeps a set time: where it adds its
            // own delay to each paced call, a pace read off a trace comes back
            // longer from a run set to it, and the settled run is slower by
            // that delay again.
            if (timesJudged && !KeepsItsPace(Derived(trip.Traced, "paced"), Derived(trip.Settled, "repaced"))) {
                timesJudged = false;
                std::cerr << "note: the settled run does not keep the pace it was set to on this machine now; "
                             "the durations are not judged\n";
            }
            break;
        }
        std::cerr << "note: the pair differs in durations alone; taken again\n";
        trip = TakeTrip(r);
    }
    std::set<std::string> differing = DifferingInPace(trip.Compared);
    if (!timesJudged) differing.erase("durations");
    // The stream and its bytes are judged up to the program's stop, over the
    // whole recording.
    if (differing.erase("stream's tail") != 0) {
        EXPECT_GE(std::min(trip.Traced.Data.size(), trip.Settled.Data.size()), kRecording);
    }
    EXPECT_TRUE(differing.empty()) << trip.Settings << trip.Compared.Output;
    EXPECT_EQ(trip.Compared.ExitCode, LastLine(trip.Compared) == "alike" ? 0 : 1) << trip.Compared.Output;
}

INSTANTIATE_TEST_SUITE_P(Scenarios, Settled, ::testing::ValuesIn(kRoundTrips),
                         [](const auto& param) { return std::string(param.param.Name); });

// ---- A trace that the process can't hold

TEST(Vktrace, RefusesATraceItCanNotHoldInOneLine) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer reserves more address space than any limit leaves";
#else
    if (RunsOnWindows()) GTEST_SKIP() << "an address-space limit is POSIX's";
    const std::string trace = Padded(kTrace, 10'000'000);
    const std::uint64_t limit = 60'000 * 1024;
    const auto vktrace = [&](const std::vector<std::string>& arguments) {
        return RunProgram({.Program = "vktrace",
                           .Library = "",
                           .Prepare = [&](const fs::path& folder) { PlantFiles({{"t.txt", trace}}, folder); },
                           .AddressSpaceLimit = limit,
                           .FolderSuffix = arguments[0],
                           .Arguments = arguments});
    };
    // settings keeps the trace whole; summary and events read it item by
    // item, in what any trace takes.
    const Outcome refused = vktrace({"settings", "t.txt"});
    EXPECT_EQ(refused.ExitCode, 2);
    EXPECT_EQ(refused.Errors, "vktrace: t.txt: the trace can't be held in this process's memory\n");
    for (const char* streamed : {"summary", "events"}) {
        const Outcome read = vktrace({streamed, "t.txt", "-o", "out.txt"});
        EXPECT_EQ(read.ExitCode, 0) << streamed << ": " << read.Errors;
        EXPECT_EQ(read.Errors, "") << streamed;
        fs::remove(read.Folder / "t.txt");
        fs::remove(read.Folder / "out.txt");
    }
    const Outcome replayed = RunProgram({.Program = "stepsweep",
                                         .Settings = {{"REPLAY", "t.txt"}},
                                         .Prepare = [&](const fs::path& folder) { PlantFiles({{"t.txt", trace}}, folder); },
                                         .AddressSpaceLimit = limit,
                                         .FolderSuffix = "replay"});
    EXPECT_EQ(replayed.ExitCode, 0);
    EXPECT_EQ(replayed.Errors, "simulated vkq250api.dll: VKSIM_REPLAY=t.txt: the trace can't be held in this process's memory\n");
    for (const Outcome& run : {refused, replayed}) fs::remove(run.Folder / "t.txt");
#endif
}

// A 32-bit process holds a trace up to its bound, of the shortest calls,
// which take the most memory for their size, and the bound is said.
TEST(Vktrace, A32BitBuildHoldsATraceUpToItsBound) {
    const char* build = std::getenv("RADIO_TEST_WINDOWS_BUILD");
    if (!RunsOnWindows() || build == nullptr || fs::path(build).filename() != "windows-x86") {
        GTEST_SKIP() << "for the 32-bit Windows build";
    }
    constexpr std::size_t kBound = std::size_t{1} << 26;
    const Taken traced = Take({.Program = "stepsweep", .Settings = {{"TUNE_US", "0"}}});
    const std::string full = Padded(traced.Run.Trace, kBound);
    const Outcome held = Vktrace({"summary", "t.txt"}, {{"t.txt", full}}, "held");
    EXPECT_EQ(held.ExitCode, 0) << held.Errors;
    EXPECT_NE(held.Output.find("SetPower"), std::string::npos);
    const Outcome replayed = RunProgram({.Program = "stepsweep",
                                         .Settings = {{"REPLAY", "t.txt"}, {"REPLAY_PACE", "fast"}},
                                         .Prepare = [&](const fs::path& folder) { PlantFiles({{"t.txt", full}}, folder); },
                                         .FolderSuffix = "replay"});
    EXPECT_NE(replayed.Errors.find("traced calls untaken, from SetPower 7 1 on"), std::string::npos) << replayed.Errors;
    const Outcome beyond = Vktrace({"summary", "t.txt"}, {{"t.txt", full + "0.9 T1 | SetPower 7 1 -> 1 | 0.5us\n"}}, "beyond");
    EXPECT_EQ(beyond.Errors, "vktrace: t.txt: the trace is larger than 67108864 bytes\n");
    // The traces take 64 MiB each: not left behind.
    for (const Outcome& run : {held, replayed, beyond}) fs::remove(run.Folder / "t.txt");
}

}  // namespace
}  // namespace e2e
