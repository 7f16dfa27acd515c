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
#include <optional>
#include <set>
#include <sstream>

#include "Expectations.h"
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
    // --run: a run's number, from 1, of those the file holds.
    {"RunBeyondTheFilesRuns", {"settings", "t.txt", "--run", "2"}, "vktrace: t.txt: no run 2: it holds 1 run\n"},
    {"RunBeyondOneSidesRuns", {"diff", "t.txt", "u.txt", "--run", "1", "--run", "3"},
     "vktrace: u.txt: no run 3: it holds 1 run\n"},
    {"RunZero", {"diff", "t.txt", "u.txt", "--run", "0"}, "vktrace: diff: --run 0: expected a run's number, from 1\n"},
    {"RunNotANumber", {"settings", "t.txt", "--run", "+1"},
     "vktrace: settings: --run +1: expected a run's number, from 1\n"},
    {"RunWithoutItsValue", {"settings", "t.txt", "--run"}, "vktrace: settings: --run without its value\n"},
    {"RunTwiceForSettings", {"settings", "t.txt", "--run", "1", "--run", "1"},
     "vktrace: settings takes --run at most once\n"},
    {"RunThriceForDiff", {"diff", "t.txt", "u.txt", "--run", "1", "--run", "1", "--run", "1"},
     "vktrace: diff takes --run at most twice\n"},
    {"RunForSummary", {"summary", "t.txt", "--run", "1"},
     "vktrace: summary: no option --run; see vktrace summary --help\n"},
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
    {{"settings", "t.txt", "--help"}, "usage: vktrace settings TRACE [--cmd] [--run N] [-o FILE]"},
    {{"diff", "--time-tolerance", "0.5", "--help"},
     "usage: vktrace diff A B [--run N [--run M]] [--time-tolerance RATIO] [-o FILE]"},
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

// ---- Figures held to an oracle: small traces written by hand, each figure
// worked out by hand, the output compared whole.

// A time in the trace's seconds, from microseconds: "0.001300".
std::string Stamp(int us) {
    char text[16];
    std::snprintf(text, sizeof text, "0.%06d", us);
    return text;
}

// A run of each kind of call: a hundred hand-overs of 2 to 200 us in an order
// of no pattern (their median the 50th, 100 us; their 99th percentile the
// 99th, 198 us), a failed SetPower, a scan that fills 3 of its 4 slots, and
// a stream of four callbacks whose gaps are 16, 48 and 16 ms.
TEST(Summary, GivesTheFiguresOfAHandWrittenTraceWhole) {
    std::string trace = "0.000100 T7 | @Loaded /opt/vk-q210/vkq210api.dll\n"
                        "0.000200 T7 | OpenRadioDevice 0 -> 7 | 150.0us\n"
                        "0.000400 T7 | SetPower 7 1 -> 0 | 1.5us\n";
    for (int k = 0; k < 100; ++k) {
        trace += Stamp(1000 + 300 * k) + " T7 | SetFreqPipelined 7 " + std::to_string(88000000 + 20000 * k) +
                 " 0 3 -> 0 | " + std::to_string(2 * ((37 * k) % 100 + 1)) + ".0us\n";
    }
    trace += "0.040000 T7 | BlockScan 7 ptr 4 256 1000000 0 0 -> 1 | 80.5us\n"  // line 104
             "0.042000 T9 | @ScanLevel 0 10\n"
             "0.044000 T9 | @ScanLevel 2 30\n"
             "0.048000 T9 | @ScanLevel 1 20\n"
             "0.050000 T7 | StopBlockScan 7 -> 1 | 8.0us\n"
             "0.060000 T7 | CodecStart 7 ptr ptr -> 1 | 70.0us | callback wrapped\n"  // line 109
             "0.076000 T8 | CodecRead 7 ptr 4096 -> 4096 | 300.0us | delivered 4096\n"
             "0.076400 T8 | CodecRead 7 ptr 4096 -> 0 | 0.3us | delivered 4096\n"
             "0.075990 T8 | @CodecCallback | 600.0us | result 0\n"
             "0.092000 T8 | CodecRead 7 ptr 4096 -> 4096 | 250.0us | delivered 8192\n"
             "0.091990 T8 | @CodecCallback | 500.0us | result 0\n"
             "0.140000 T8 | CodecRead 7 ptr 4096 -> 2048 | 200.0us | delivered 10240\n"
             "0.139990 T8 | @CodecCallback | 400.0us | result 0\n"  // line 116
             "0.156000 T8 | CodecRead 7 ptr 4096 -> 1024 | 100.0us | delivered 11264\n"
             "0.155990 T8 | @CodecCallback | 300.0us | result 0\n"
             "0.200000 T7 | CodecStop 7 -> 1 | 15.0us\n"
             "0.201000 T7 | CloseRadioDevice 7 -> 1 | 20.0us\n"
             "0.201100 T7 | @Unloaded\n";
    const Outcome summary =
        Vktrace({"summary", "t.txt"}, {{"t.txt", trace}, {"t.txt.data", std::string(11264, '\x5a')}});
    EXPECT_EQ(summary.ExitCode, 0) << summary.Errors;
    EXPECT_EQ(summary.Errors, "");
    // From the open's start, 0.0002 s, to the end of @Unloaded, 0.2011 s. The
    // stream's 11264 bytes over the 80 ms from its first callback to its
    // last; the scan's 3 levels in the 8 ms to its last.
    EXPECT_EQ(summary.Output,
              "t.txt: 121 lines, one run of /opt/vk-q210/vkq210api.dll, 0.201 s from its first call to its last line's end\n"
              "\n"
              "thread  entry point       calls  failed  total s  median us  p99 us  longest us\n"
              "T7      SetFreqPipelined    100       0    0.010      100.0   198.0       200.0\n"
              "T8      @CodecCallback        4       0    0.002      400.0   600.0       600.0\n"
              "T8      CodecRead             5       0    0.001      200.0   300.0       300.0\n"
              "T7      OpenRadioDevice       1       0    0.000      150.0   150.0       150.0\n"
              "T7      BlockScan             1       0    0.000       80.5    80.5        80.5\n"
              "T7      CodecStart            1       0    0.000       70.0    70.0        70.0\n"
              "T7      CloseRadioDevice      1       0    0.000       20.0    20.0        20.0\n"
              "T7      CodecStop             1       0    0.000       15.0    15.0        15.0\n"
              "T7      StopBlockScan         1       0    0.000        8.0     8.0         8.0\n"
              "T7      SetPower              1       1    0.000        1.5     1.5         1.5\n"
              "\n"
              "block scan, line 104: 3 of 4 slots, first level 0.002 s after BlockScan, last 0.008 s, 375 slots/s\n"
              "\n"
              "codec stream, line 109: 11264 bytes, 140800 bytes/s over 0.080 s, 4 callbacks, the largest gap 48.0 ms "
              "(line 116)\n"
              "\n"
              "failed calls (1):\n"
              "  line 3: SetPower 7 1 -> 0\n");
}

// Each event's ts and dur are the trace's start and duration in
// microseconds, to the nanosecond, the fraction of three digits.
TEST(Events, GiveEachEventTheTracesOwnTimes) {
    const std::string trace =
        "0.000100 T7 | @Loaded /opt/vk-q210/vkq210api.dll\n"
        "0.000209005 T7 | OpenRadioDevice 0 -> 7 | 0.05us\n"
        "0.000400 T7 | SetFreqPipelined 7 88000000 1 20 -> 4 | 201.9us\n"
        "0.000700 T7 | GetSSPipelined 7 ptr ptr ptr ptr -> 0 | 203.4us | SS=-9 RawSS=3 RSSI=-116 AGC=30\n"
        "0.001000 T7 | BlockScan 7 ptr 2 256 1000000 0 0 -> 1 | 80.5us\n"
        "0.001000 T9 | @ScanLevel 0 10\n"
        "0.002050 T9 | @ScanLevel 1 20\n"
        "0.003000 T7 | StopBlockScan 7 -> 1 | 8.2us\n"
        "0.010000 T7 | CodecStart 7 ptr ptr -> 1 | 71.7us | callback wrapped\n"
        "0.026010 T8 | CodecRead 7 ptr 4096 -> 4096 | 391.7us | delivered 4096\n"
        "0.025999 T8 | @CodecCallback | 836.4us | result 0\n"
        "12.030000 T7 | CodecStop 7 -> 1 | 15.3us\n"
        "12.030100 T7 | @Unloaded\n";
    const Outcome events = Vktrace({"events", "t.txt"}, {{"t.txt", trace}, {"t.txt.data", std::string(4096, '\0')}});
    EXPECT_EQ(events.ExitCode, 0) << events.Errors;
    EXPECT_EQ(events.Errors, "");
    // The bytes delivered are counted when the read ends: 26010 + 391.7 us.
    EXPECT_EQ(events.Output,
              R"({"displayTimeUnit":"ns","traceEvents":[
{"ph":"M","name":"process_name","pid":1,"tid":0,"args":{"name":"the traced run","lines":13}},
{"ph":"M","name":"thread_name","pid":1,"tid":7,"args":{"name":"T7: the program's thread"}},
{"ph":"i","s":"t","cat":"tracer","name":"@Loaded /opt/vk-q210/vkq210api.dll","ts":100.000,"pid":1,"tid":7,"args":{"line":1}},
{"ph":"X","cat":"call","name":"OpenRadioDevice","ts":209.005,"dur":0.050,"pid":1,"tid":7,"args":{"call":"OpenRadioDevice 0 -> 7","line":2}},
{"ph":"X","cat":"call","name":"SetFreqPipelined","ts":400.000,"dur":201.900,"pid":1,"tid":7,"args":{"call":"SetFreqPipelined 7 88000000 1 20 -> 4","line":3}},
{"ph":"i","s":"t","cat":"failure","name":"SetFreqPipelined 7 88000000 1 20 -> 4","ts":400.000,"pid":1,"tid":7,"args":{"line":3,"entry":"SetFreqPipelined"}},
{"ph":"X","cat":"call","name":"GetSSPipelined","ts":700.000,"dur":203.400,"pid":1,"tid":7,"args":{"call":"GetSSPipelined 7 ptr ptr ptr ptr -> 0","line":4,"extra":"SS=-9 RawSS=3 RSSI=-116 AGC=30"}},
{"ph":"X","cat":"call","name":"BlockScan","ts":1000.000,"dur":80.500,"pid":1,"tid":7,"args":{"call":"BlockScan 7 ptr 2 256 1000000 0 0 -> 1","line":5,"slots":2}},
{"ph":"M","name":"thread_name","pid":1,"tid":9,"args":{"name":"T9: the tracer's scan watch"}},
{"ph":"C","name":"table filled","ts":1000.000,"pid":1,"tid":9,"args":{"slots":1}},
{"ph":"C","name":"table filled","ts":2050.000,"pid":1,"tid":9,"args":{"slots":2}},
{"ph":"X","cat":"call","name":"StopBlockScan","ts":3000.000,"dur":8.200,"pid":1,"tid":7,"args":{"call":"StopBlockScan 7 -> 1","line":8}},
{"ph":"X","cat":"call","name":"CodecStart","ts":10000.000,"dur":71.700,"pid":1,"tid":7,"args":{"call":"CodecStart 7 ptr ptr -> 1","line":9,"extra":"callback wrapped"}},
{"ph":"M","name":"thread_name","pid":1,"tid":8,"args":{"name":"T8: the library's thread"}},
{"ph":"C","name":"bytes delivered","ts":26401.700,"pid":1,"tid":8,"args":{"bytes":4096}},
{"ph":"X","cat":"call","name":"CodecRead","ts":26010.000,"dur":391.700,"pid":1,"tid":8,"args":{"call":"CodecRead 7 ptr 4096 -> 4096","line":10,"extra":"delivered 4096","read":4096,"data":4096}},
{"ph":"X","cat":"callback","name":"@CodecCallback","ts":25999.000,"dur":836.400,"pid":1,"tid":8,"args":{"result":0,"line":11}},
{"ph":"X","cat":"call","name":"CodecStop","ts":12030000.000,"dur":15.300,"pid":1,"tid":7,"args":{"call":"CodecStop 7 -> 1","line":12}},
{"ph":"i","s":"t","cat":"tracer","name":"@Unloaded","ts":12030100.000,"pid":1,"tid":7,"args":{"line":13}}
]}
)");
}

// ---- A file of runs appended one after another: each run read on its own.

// Three runs by hand: a stream of 6 bytes; a failed SetPower and a stream
// of 4 (the data file's last 4 bytes, after the first run's 6), its times
// from 0 again and its threads numbered as the first's; a library not
// loaded. kSecondRun is the second alone, with its own 4 bytes.
const std::string kSecondRun = "0.000150 T7 | @Loaded /opt/vk-q250/vkq250api.dll\n"
                               "0.000300 T7 | OpenRadioDevice 0 -> 7 | 100.0us\n"
                               "0.000500 T7 | SetPower 7 1 -> 0 | 2.0us\n"
                               "0.001000 T7 | CodecStart 7 ptr ptr -> 1 | 4.0us | callback wrapped\n"
                               "0.002000 T8 | CodecRead 7 ptr 4096 -> 4 | 1.0us | delivered 4\n"
                               "0.001900 T8 | @CodecCallback | 5.0us | result 0\n"
                               "0.005000 T7 | CloseRadioDevice 7 -> 1 | 20.0us\n"
                               "0.006000 T7 | @Unloaded\n";
const std::string kNotLoadedRun =
    "0.000074 T11 | @NotLoaded the maker's library /opt/vk-q250/vkq250api.dll could not be loaded\n"
    "0.000117 T11 | @Missing OpenRadioDevice 0 -> 0\n"
    "0.000124 T11 | @Unloaded\n";
const std::string kRuns = "0.000100 T7 | @Loaded /opt/vk-q250/vkq250api.dll\n"
                          "0.000200 T7 | OpenRadioDevice 0 -> 7 | 140.0us\n"
                          "0.001000 T7 | CodecStart 7 ptr ptr -> 1 | 4.0us | callback wrapped\n"
                          "0.002000 T8 | CodecRead 7 ptr 4096 -> 6 | 1.0us | delivered 6\n"
                          "0.001900 T8 | @CodecCallback | 5.0us | result 0\n"
                          "0.003000 T7 | CloseRadioDevice 7 -> 1 | 20.0us\n"
                          "0.004000 T7 | @Unloaded\n" +
                          kSecondRun + kNotLoadedRun;
const Files kRunFiles = {{"t.txt", kRuns}, {"t.txt.data", "abcdefWXYZ"}, {"u.txt", kSecondRun}, {"u.txt.data", "WXYZ"}};

// Each run from its first call to its last line's end: 0.0002 to 0.004 s,
// 0.0003 to 0.006 s, 0.000117 to 0.000124 s; each line as the file numbers it.
TEST(AppendedRuns, SummaryGivesEachRunsFiguresWhole) {
    const Outcome summary = Vktrace({"summary", "t.txt"}, kRunFiles);
    EXPECT_EQ(summary.ExitCode, 0) << summary.Errors;
    EXPECT_EQ(summary.Errors, "");
    EXPECT_EQ(summary.Output,
              "t.txt: 18 lines, 3 runs appended one after another, each read on its own\n"
              "\n"
              "run 1 of 3, @Loaded at line 1, 0.000100 s: 7 lines, one run of /opt/vk-q250/vkq250api.dll, 0.004 s "
              "from its first call to its last line's end\n"
              "\n"
              "thread  entry point       calls  failed  total s  median us  p99 us  longest us\n"
              "T7      OpenRadioDevice       1       0    0.000      140.0   140.0       140.0\n"
              "T7      CloseRadioDevice      1       0    0.000       20.0    20.0        20.0\n"
              "T8      @CodecCallback        1       0    0.000        5.0     5.0         5.0\n"
              "T7      CodecStart            1       0    0.000        4.0     4.0         4.0\n"
              "T8      CodecRead             1       0    0.000        1.0     1.0         1.0\n"
              "\n"
              "codec stream, line 3: 6 bytes, 0 bytes/s over 0.000 s, 1 callbacks\n"
              "\n"
              "run 2 of 3, @Loaded at line 8, 0.000150 s: 8 lines, one run of /opt/vk-q250/vkq250api.dll, 0.006 s "
              "from its first call to its last line's end\n"
              "\n"
              "thread  entry point       calls  failed  total s  median us  p99 us  longest us\n"
              "T7      OpenRadioDevice       1       0    0.000      100.0   100.0       100.0\n"
              "T7      CloseRadioDevice      1       0    0.000       20.0    20.0        20.0\n"
              "T8      @CodecCallback        1       0    0.000        5.0     5.0         5.0\n"
              "T7      CodecStart            1       0    0.000        4.0     4.0         4.0\n"
              "T7      SetPower              1       1    0.000        2.0     2.0         2.0\n"
              "T8      CodecRead             1       0    0.000        1.0     1.0         1.0\n"
              "\n"
              "codec stream, line 11: 4 bytes, 0 bytes/s over 0.000 s, 1 callbacks\n"
              "\n"
              "failed calls (1):\n"
              "  line 10: SetPower 7 1 -> 0\n"
              "\n"
              "run 3 of 3, @NotLoaded at line 16, 0.000074 s: 3 lines, one run of no library loaded, 0.000 s from "
              "its first call to its last line's end\n"
              "\n"
              "thread  entry point      calls  failed  total s  median us  p99 us  longest us\n"
              "T11     OpenRadioDevice      1       1    0.000        0.0     0.0         0.0\n"
              "\n"
              "departures (2):\n"
              "  line 16: @NotLoaded the maker's library /opt/vk-q250/vkq250api.dll could not be loaded\n"
              "  line 17: @Missing OpenRadioDevice 0 -> 0\n");
}

// A process a run, its pid the run's number, its threads named in it again.
TEST(AppendedRuns, EventsGiveEachRunAProcess) {
    const Outcome events = Vktrace({"events", "t.txt"}, kRunFiles);
    EXPECT_EQ(events.ExitCode, 0) << events.Errors;
    EXPECT_EQ(events.Errors, "");
    EXPECT_EQ(events.Output,
              R"json({"displayTimeUnit":"ns","traceEvents":[
{"ph":"M","name":"process_name","pid":1,"tid":0,"args":{"name":"run 1 of 3, from line 1","lines":7}},
{"ph":"M","name":"thread_name","pid":1,"tid":7,"args":{"name":"T7: the program's thread"}},
{"ph":"i","s":"t","cat":"tracer","name":"@Loaded /opt/vk-q250/vkq250api.dll","ts":100.000,"pid":1,"tid":7,"args":{"line":1}},
{"ph":"X","cat":"call","name":"OpenRadioDevice","ts":200.000,"dur":140.000,"pid":1,"tid":7,"args":{"call":"OpenRadioDevice 0 -> 7","line":2}},
{"ph":"X","cat":"call","name":"CodecStart","ts":1000.000,"dur":4.000,"pid":1,"tid":7,"args":{"call":"CodecStart 7 ptr ptr -> 1","line":3,"extra":"callback wrapped"}},
{"ph":"M","name":"thread_name","pid":1,"tid":8,"args":{"name":"T8: the library's thread"}},
{"ph":"C","name":"bytes delivered","ts":2001.000,"pid":1,"tid":8,"args":{"bytes":6}},
{"ph":"X","cat":"call","name":"CodecRead","ts":2000.000,"dur":1.000,"pid":1,"tid":8,"args":{"call":"CodecRead 7 ptr 4096 -> 6","line":4,"extra":"delivered 6","read":6,"data":6}},
{"ph":"X","cat":"callback","name":"@CodecCallback","ts":1900.000,"dur":5.000,"pid":1,"tid":8,"args":{"result":0,"line":5}},
{"ph":"X","cat":"call","name":"CloseRadioDevice","ts":3000.000,"dur":20.000,"pid":1,"tid":7,"args":{"call":"CloseRadioDevice 7 -> 1","line":6}},
{"ph":"i","s":"t","cat":"tracer","name":"@Unloaded","ts":4000.000,"pid":1,"tid":7,"args":{"line":7}},
{"ph":"M","name":"process_name","pid":2,"tid":0,"args":{"name":"run 2 of 3, from line 8","lines":8}},
{"ph":"M","name":"thread_name","pid":2,"tid":7,"args":{"name":"T7: the program's thread"}},
{"ph":"i","s":"t","cat":"tracer","name":"@Loaded /opt/vk-q250/vkq250api.dll","ts":150.000,"pid":2,"tid":7,"args":{"line":8}},
{"ph":"X","cat":"call","name":"OpenRadioDevice","ts":300.000,"dur":100.000,"pid":2,"tid":7,"args":{"call":"OpenRadioDevice 0 -> 7","line":9}},
{"ph":"X","cat":"call","name":"SetPower","ts":500.000,"dur":2.000,"pid":2,"tid":7,"args":{"call":"SetPower 7 1 -> 0","line":10}},
{"ph":"i","s":"t","cat":"failure","name":"SetPower 7 1 -> 0","ts":500.000,"pid":2,"tid":7,"args":{"line":10,"entry":"SetPower"}},
{"ph":"X","cat":"call","name":"CodecStart","ts":1000.000,"dur":4.000,"pid":2,"tid":7,"args":{"call":"CodecStart 7 ptr ptr -> 1","line":11,"extra":"callback wrapped"}},
{"ph":"M","name":"thread_name","pid":2,"tid":8,"args":{"name":"T8: the library's thread"}},
{"ph":"C","name":"bytes delivered","ts":2001.000,"pid":2,"tid":8,"args":{"bytes":4}},
{"ph":"X","cat":"call","name":"CodecRead","ts":2000.000,"dur":1.000,"pid":2,"tid":8,"args":{"call":"CodecRead 7 ptr 4096 -> 4","line":12,"extra":"delivered 4","read":4,"data":4}},
{"ph":"X","cat":"callback","name":"@CodecCallback","ts":1900.000,"dur":5.000,"pid":2,"tid":8,"args":{"result":0,"line":13}},
{"ph":"X","cat":"call","name":"CloseRadioDevice","ts":5000.000,"dur":20.000,"pid":2,"tid":7,"args":{"call":"CloseRadioDevice 7 -> 1","line":14}},
{"ph":"i","s":"t","cat":"tracer","name":"@Unloaded","ts":6000.000,"pid":2,"tid":7,"args":{"line":15}},
{"ph":"M","name":"process_name","pid":3,"tid":0,"args":{"name":"run 3 of 3, from line 16","lines":3}},
{"ph":"M","name":"thread_name","pid":3,"tid":11,"args":{"name":"T11: the program's thread"}},
{"ph":"i","s":"t","cat":"departure","name":"@NotLoaded the maker's library /opt/vk-q250/vkq250api.dll could not be loaded","ts":74.000,"pid":3,"tid":11,"args":{"line":16}},
{"ph":"i","s":"t","cat":"failure","name":"OpenRadioDevice 0 -> 0 (the library lacks OpenRadioDevice)","ts":117.000,"pid":3,"tid":11,"args":{"line":17,"entry":"OpenRadioDevice"}},
{"ph":"i","s":"t","cat":"tracer","name":"@Unloaded","ts":124.000,"pid":3,"tid":11,"args":{"line":18}}
]}
)json");
}

// settings and diff take the run --run names: the second run of the file is
// the second run alone, its 4 bytes the data file's last (the first run's
// 6 bytes, "abcdef", are unlike them).
TEST(AppendedRuns, SettingsAndDiffTakeTheRunNamed) {
    const Outcome settings = Vktrace({"settings", "t.txt", "--run", "2"}, kRunFiles, "settings");
    EXPECT_EQ(settings.ExitCode, 0) << settings.Errors;
    EXPECT_EQ(settings.Output,
              "# for the simulated vkq250api.dll, from t.txt, run 2 of 3\n"
              "# the stream's bytes: the settled stream's are the simulated signal; replay the trace for the traced "
              "bytes\n"
              "export VKSIM_RESULT_SetPower=0\n"
              "export VKSIM_CODEC_CHUNKS=4\n");
    const Outcome alone = Vktrace({"settings", "u.txt"}, kRunFiles, "alone");
    EXPECT_EQ(alone.Output, Edited(settings.Output, "t.txt, run 2 of 3", "u.txt"));

    const Outcome alike = Vktrace({"diff", "t.txt", "u.txt", "--run", "2", "--run", "1"}, kRunFiles, "alike");
    EXPECT_EQ(alike.ExitCode, 0) << alike.Output << alike.Errors;
    EXPECT_EQ(alike.Output,
              "A: t.txt, run 2 of 3, 8 lines, 4 calls, vkq250api.dll\n"
              "B: u.txt, 8 lines, 4 calls, vkq250api.dll\n"
              "calls: 4, alike in order, arguments and results\n"
              "codec stream, A line 11, B line 4: 1 and 1 callbacks, 1 and 1 reads, their results alike\n"
              "data files' bytes: 4 compared, alike\n"
              "\n"
              "durations (medians alike within 0.25 of the longer, or 50 us; 1 ms if called under 10 times):\n"
              "  entry point                 A median us  B median us    B/A  A p99 us  B p99 us    B/A\n"
              "  @CodecCallback                      5.0          5.0  1.000       5.0       5.0  1.000  the program's\n"
              "  @CodecCallback (the first)        900.0        900.0  1.000     900.0     900.0  1.000\n"
              "  CloseRadioDevice                   20.0         20.0  1.000      20.0      20.0  1.000\n"
              "  CodecRead                           1.0          1.0  1.000       1.0       1.0  1.000\n"
              "  CodecStart                          4.0          4.0  1.000       4.0       4.0  1.000\n"
              "  OpenRadioDevice                   100.0        100.0  1.000     100.0     100.0  1.000\n"
              "  SetPower                            2.0          2.0  1.000       2.0       2.0  1.000\n"
              "\n"
              "alike\n");
    // One --run names each side's: the first runs of both.
    const Outcome first = Vktrace({"diff", "t.txt", "t.txt", "--run", "2"}, kRunFiles, "first");
    EXPECT_EQ(first.ExitCode, 0) << first.Output << first.Errors;
    EXPECT_EQ(first.Lines.front(), "A: t.txt, run 2 of 3, 8 lines, 4 calls, vkq250api.dll");
    const Outcome apart = Vktrace({"diff", "t.txt", "t.txt", "--run", "1", "--run", "2"}, kRunFiles, "apart");
    EXPECT_EQ(apart.ExitCode, 1) << apart.Output << apart.Errors;
    EXPECT_EQ(LastLine(apart), "they differ: calls, data files, data files' bytes, stream");
}

// timeline draws the run --run names, each line as the file numbers it: the
// second run's OpenRadioDevice took 100 us, the first's 140 us (the page's
// data escapes '>').
TEST(AppendedRuns, TimelineDrawsTheRunNamed) {
    const Outcome first = Vktrace({"timeline", "t.txt"}, kRunFiles, "first");
    EXPECT_EQ(first.ExitCode, 0) << first.Errors;
    EXPECT_NE(first.Output.find(R"(OpenRadioDevice 0 -\u003e 7 | 140.0us)"), std::string::npos);
    EXPECT_EQ(first.Output.find(R"(SetPower 7 1 -\u003e 0)"), std::string::npos);
    const Outcome second = Vktrace({"timeline", "t.txt", "--run", "2"}, kRunFiles, "second");
    EXPECT_EQ(second.ExitCode, 0) << second.Errors;
    EXPECT_NE(second.Output.find(R"(OpenRadioDevice 0 -\u003e 7 | 100.0us)"), std::string::npos);
    EXPECT_NE(second.Output.find(R"(SetPower 7 1 -\u003e 0)"), std::string::npos);
    EXPECT_EQ(second.Output.find("| 140.0us"), std::string::npos);
    const Outcome beyond = Vktrace({"timeline", "t.txt", "--run", "4"}, kRunFiles, "beyond");
    EXPECT_EQ(beyond.ExitCode, 2);
    EXPECT_EQ(beyond.Errors, "vktrace: t.txt: no run 4: it holds 3 runs\n");
    EXPECT_EQ(beyond.Output, "");
}

// The replay still replays one run and refuses a second in its own words;
// vktrace reads the file run by run. The pages' two set-up examples into
// one journal: the first run's library did not load.
TEST(AppendedRuns, TheReplayRefusesASecondRunThatVktraceReads) {
    const Files files = {{"replayed.txt", kNotLoadedRun + "0.000168 T10996 | @Loaded /opt/vk-q250/vkq250api.dll\n"
                                                          "0.000193 T10996 | OpenRadioDevice 0 -> 7 | 9.4us\n"}};
    const Outcome summary = Vktrace({"summary", "replayed.txt"}, files);
    EXPECT_EQ(summary.ExitCode, 0) << summary.Errors;
    EXPECT_EQ(summary.Errors, "");
    EXPECT_EQ(summary.Lines.front(), "replayed.txt: 5 lines, 2 runs appended one after another, each read on its own");
    EXPECT_NE(summary.Output.find("\nrun 2 of 2, @Loaded at line 4, 0.000168 s: 2 lines, one run of "
                                  "/opt/vk-q250/vkq250api.dll, 0.000 s"),
              std::string::npos)
        << summary.Output;
    const Outcome replayed = RunProgram({.Program = "stepsweep",
                                         .Settings = {{"REPLAY", "replayed.txt"}},
                                         .Prepare = [files](const fs::path& folder) { PlantFiles(files, folder); },
                                         .FolderSuffix = "replay"});
    EXPECT_EQ(replayed.Errors, "simulated vkq250api.dll: VKSIM_REPLAY=replayed.txt: line 4: a second run's "
                               "@Loaded: a trace of one run is replayed\n");
}

// Two traced recordings, one after the other, into one trace and one data
// file (the second's signal of another seed): each run of the file is the
// trace of its run alone, the one's trace and bytes as the first left them,
// the other's what the second added.
TEST(AppendedRuns, ReadTwoTracedRunsEachAsItsRunAlone) {
    const Taken first = Take({.Program = "ifrecord", .Settings = {{"CODEC_RATE", "0"}}});
    const Outcome second = RunProgram(
        {.Program = "ifrecord",
         .Settings = {{"CODEC_RATE", "0"}, {"SEED", "2"}},
         .Traced = true,
         .Environment = {{"VKTRACE_JOURNAL", ProgramPath(first.Run.Folder / "trace.txt")}},
         .FolderSuffix = ".second"});
    ExpectOrderlyEnd(second);
    const std::string trace = ReadFile(first.Run.Folder / "trace.txt");
    const std::string data = ReadFile(first.Run.Folder / "trace.txt.data");
    ASSERT_GT(trace.size(), first.Run.Trace.size());
    ASSERT_GT(data.size(), first.Data.size());
    ASSERT_EQ(trace.compare(0, first.Run.Trace.size(), first.Run.Trace), 0);
    ASSERT_EQ(data.compare(0, first.Data.size(), first.Data), 0);
    const Files files = {{"t.txt", trace},
                         {"t.txt.data", data},
                         {"a.txt", first.Run.Trace},
                         {"a.txt.data", first.Data},
                         {"b.txt", trace.substr(first.Run.Trace.size())},
                         {"b.txt.data", data.substr(first.Data.size())}};
    for (const char* run : {"1", "2"}) {
        SCOPED_TRACE(run);
        const std::string alone = std::string(run) == "1" ? "a.txt" : "b.txt";
        const Outcome compared = Vktrace({"diff", "t.txt", alone, "--run", run, "--run", "1"}, files, run);
        EXPECT_EQ(compared.ExitCode, 0) << compared.Output << compared.Errors;
        EXPECT_NE(compared.Output.find("data files' bytes: "), std::string::npos) << compared.Output;
        EXPECT_EQ(LastLine(compared), "alike");
    }
    const Outcome apart = Vktrace({"diff", "t.txt", "t.txt", "--run", "1", "--run", "2"}, files, "apart");
    EXPECT_TRUE(Differing(apart).count("data files' bytes")) << apart.Output;
    const Outcome summary = Vktrace({"summary", "t.txt"}, files, "summary");
    EXPECT_EQ(summary.ExitCode, 0) << summary.Errors;
    EXPECT_EQ(summary.Lines.front(), "t.txt: " + std::to_string(Split(trace, "\n").size() - 1) +
                                         " lines, 2 runs appended one after another, each read on its own");
    const std::size_t second_first = Split(first.Run.Trace, "\n").size();
    EXPECT_NE(summary.Output.find("\nrun 2 of 2, @Loaded at line " + std::to_string(second_first) + ", "),
              std::string::npos)
        << summary.Output;
}

// ---- timeline

// The page that vktrace.exe writes is the Linux build's, byte for byte: a
// stream's trace, its @Loaded path edited to hold markup, a character
// beyond ASCII and a byte that is no UTF-8.
TEST(Timeline, IsTheLinuxBuildsPageByteForByte) {
    if (!WineLeg()) GTEST_SKIP() << "for the Windows legs, which have both builds";
    const Taken traced = Take({.Program = "ifrecord", .Settings = {{"CODEC_CHUNKS", "4096,1000,0"}}});
    const std::string trace = Edited(traced.Run.Trace, "@Loaded ", "@Loaded /opt/<b>&\xc3\xa9\xff</script>/");
    const Files files = {{"t.txt", trace}, {"t.txt.data", traced.Data}};
    std::string pages[2];
    for (const bool linux : {false, true}) {
        const Outcome written = RunProgram({.Program = "vktrace",
                                            .Library = "",
                                            .Prepare = [&](const fs::path& folder) { PlantFiles(files, folder); },
                                            .FolderSuffix = linux ? "linux" : "windows",
                                            .LinuxBuild = linux,
                                            .Arguments = {"timeline", "t.txt", "-o", "page.html"}});
        EXPECT_EQ(written.ExitCode, 0) << written.Errors;
        EXPECT_EQ(written.Errors, "");
        pages[linux ? 1 : 0] = ReadFile(written.Folder / "page.html");
    }
    EXPECT_NE(pages[1].find(R"(/opt/\u003cb\u003e\u0026\u00e9\\xff\u003c/script\u003e/)"), std::string::npos);
    EXPECT_TRUE(pages[0] == pages[1]) << "the Windows build's page differs from the Linux build's";
}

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

// ---- diff judged by cases: hand-written pairs, each with its verdict.

// A run of one program in small: an open, three switches, ten hand-overs
// (each of setUs) and nine readings (each of getUs), a scan of three slots
// and a stream of four callbacks 16 ms apart, the first 16 ms after
// CodecStart. Its lines: the switches 3 to 5, the tuning from 6 (the first
// reading 8), BlockScan 25, CodecStart 30; 28 calls.
std::string Small(const std::string& setUs = "200.0", const std::string& getUs = "200.0") {
    std::string trace = "0.000100 T1 | @Loaded /opt/vk-q250/vkq250api.dll\n"
                        "0.000200 T1 | OpenRadioDevice 0 -> 7 | 100.0us\n"
                        "0.000400 T1 | SetPower 7 1 -> 1 | 1.0us\n"
                        "0.000500 T1 | SetAtten 7 0 -> 1 | 1.0us\n"
                        "0.000600 T1 | SetAGC 7 3 -> 1 | 1.0us\n";
    for (int k = 0; k < 10; ++k) {
        trace += Stamp(1000 + 500 * k) + " T1 | SetFreqPipelined 7 " + std::to_string(88000000 + 20000 * k) +
                 (k == 0 ? " 1 20" : " 0 3") + " -> 0 | " + setUs + "us\n";
        if (k > 0) {
            trace += Stamp(1250 + 500 * k) + " T1 | GetSSPipelined 7 ptr ptr ptr ptr -> 0 | " + getUs +
                     "us | SS=-9 RawSS=3 RSSI=-116 AGC=30\n";
        }
    }
    trace += "0.010000 T1 | BlockScan 7 ptr 3 256 1000000 0 0 -> 1 | 50.0us\n"
             "0.011000 T3 | @ScanLevel 0 10\n"
             "0.012000 T3 | @ScanLevel 1 20\n"
             "0.013000 T3 | @ScanLevel 2 30\n"
             "0.014000 T1 | StopBlockScan 7 -> 1 | 5.0us\n"
             "0.050000 T1 | CodecStart 7 ptr ptr -> 1 | 50.0us | callback wrapped\n";
    for (int k = 0; k < 4; ++k) {
        trace += Stamp(66010 + 16000 * k) + " T2 | CodecRead 7 ptr 4096 -> 16 | 10.0us | delivered " +
                 std::to_string(16 * (k + 1)) + "\n" + Stamp(66000 + 16000 * k) +
                 " T2 | @CodecCallback | 50.0us | result 0\n";
    }
    return trace + "0.120000 T1 | CodecStop 7 -> 1 | 10.0us\n"
                   "0.121000 T1 | CloseRadioDevice 7 -> 1 | 20.0us\n"
                   "0.121200 T1 | @Unloaded\n";
}

// The 64 bytes its four reads hand out.
std::string SmallData() {
    std::string bytes;
    for (int i = 0; i < 64; ++i) bytes += static_cast<char>(i);
    return bytes;
}

Outcome Compared(const std::string& a, const std::string& b, const std::string& suffix, const std::string& dataB = SmallData()) {
    return Vktrace({"diff", "a.txt", "b.txt"},
                   {{"a.txt", a}, {"a.txt.data", SmallData()}, {"b.txt", b}, {"b.txt.data", dataB}}, suffix);
}

struct Judged {
    const char* Name;
    std::string A, B;
    std::vector<std::string> Lines;  // each a whole line of the output
    std::string Last;
    std::string DataB = SmallData();
};

std::ostream& operator<<(std::ostream& out, const Judged& j) { return out << j.Name; }

// The durations' table: its header, then a row per entry point.
const std::string kHeader = "  entry point                 A median us  B median us    B/A  A p99 us  B p99 us    B/A";

const Judged kJudged[] = {
    {"Alike", Small(), Small(),
     {"calls: 28, alike in order, arguments and results", "levels: 3 compared, alike", "fill order: 3 compared, alike",
      "readings: 36 compared, alike",
      "codec stream, A line 30, B line 30: 4 and 4 callbacks, 4 and 4 reads, their results alike",
      "data files' bytes: 64 compared, alike", kHeader,
      "  @CodecCallback (the first)      16000.0      16000.0  1.000   16000.0   16000.0  1.000",
      "  @CodecCallback (the gap)        16000.0      16000.0  1.000   16000.0   16000.0  1.000",
      "  @ScanLevel (the last)            3000.0       3000.0  1.000    3000.0    3000.0  1.000"},
     "alike"},
    // Slot 1 filled in A alone: a level that differs, and no order to compare.
    {"ASlotFilledOnOneSideOnly", Small(), Edited(Small(), "0.012000 T3 | @ScanLevel 1 20", ""),
     {"levels: 1 of 3 differ, the largest difference 256; the first a slot filled in one of the scans of A line 25",
      "fill order: 2 compared, alike"},
     "they differ: levels"},
    {"OneLevel", Small(), Edited(Small(), "@ScanLevel 1 20", "@ScanLevel 1 25"),
     {"levels: 1 of 3 differ, the largest difference 5; the first slot 1 of A line 25: A 20, B 25"}, "they differ: levels"},
    {"OneReading", Small(), Edited(Small(), "SS=-9 RawSS=3", "SS=-7 RawSS=3"),
     {"readings: 1 of 36 differ, the largest difference 2; the first at A line 8, B line 8: GetSSPipelined 7 ptr ptr "
      "ptr ptr (SS)"},
     "they differ: readings"},
    {"OneResult", Small(), Edited(Small(), "SetPower 7 1 -> 1", "SetPower 7 1 -> 0"),
     {"results that differ: 1", "  A line 3, B line 3: SetPower 7 1 -> 1 | -> 0"}, "they differ: results"},
    {"OneArgument", Small(), Edited(Small(), "SetAtten 7 0 -> 1", "SetAtten 7 1 -> 1"),
     {"arguments that differ: 1", "  A line 4: SetAtten 7 0, B line 4: SetAtten 7 1"}, "they differ: arguments"},
    {"ACallMissing", Small(), Edited(Small(), "SetAGC 7 3 -> 1", ""),
     {"where the calls part: 1", "  A has 1 call from line 5, SetAGC 7 3 -> 1; B has nothing; they meet again at A line 6, B line 5"},
     "they differ: calls"},
    // 100 us apart is within 0.25 of the longer, 400 us; 100.1 us is not.
    {"WithinTheTolerance", Small("300.0"), Small("400.0"),
     {"  SetFreqPipelined                  300.0        400.0  1.333     300.0     400.0  1.333"}, "alike"},
    {"BeyondTheTolerance", Small("300.0"), Small("400.1"),
     {"  SetFreqPipelined                  300.0        400.1  1.334     300.0     400.1  1.334  apart"},
     "they differ: durations"},
    // Ten calls on each side: alike within 50 us whatever the ratio.
    {"WithinTheFloor", Small("10.0"), Small("60.0"),
     {"  SetFreqPipelined                   10.0         60.0  6.000      10.0      60.0  6.000"}, "alike"},
    {"BeyondTheFloor", Small("10.0"), Small("60.1"),
     {"  SetFreqPipelined                   10.0         60.1  6.010      10.0      60.1  6.010  apart"},
     "they differ: durations"},
    // Nine calls on each side: alike within 1 ms.
    {"WithinTheFloorOfAFewCalls", Small("200.0", "100.0"), Small("200.0", "1100.0"),
     {"  GetSSPipelined                    100.0       1100.0  11.000     100.0    1100.0  11.000"}, "alike"},
    {"BeyondTheFloorOfAFewCalls", Small("200.0", "100.0"), Small("200.0", "1100.1"),
     {"  GetSSPipelined                    100.0       1100.1  11.001     100.0    1100.1  11.001  apart"},
     "they differ: durations"},
    // 800 us apart: alike in nine calls, apart in ten.
    {"NineCallsUnderTheFloorOfAFew", Small("200.0", "100.0"), Small("200.0", "900.0"),
     {"  GetSSPipelined                    100.0        900.0  9.000     100.0     900.0  9.000"}, "alike"},
    {"TenCallsOverIt", Small("100.0"), Small("900.0"),
     {"  SetFreqPipelined                  100.0        900.0  9.000     100.0     900.0  9.000  apart"},
     "they differ: durations"},
    // The stream started 24 ms sooner: its first callback 40 ms after
    // CodecStart, not 16; the callbacks after it as they were.
    {"AFirstPause", Small(), Edited(Small(), "0.050000 T1 | CodecStart", "0.026000 T1 | CodecStart"),
     {"  @CodecCallback (the first)      16000.0      40000.0  2.500   16000.0   40000.0  2.500  apart",
      "  @CodecCallback (the gap)        16000.0      16000.0  1.000   16000.0   16000.0  1.000"},
     "they differ: durations"},
    // The levels of slots 2, 1, 0 in turn at the same times, each slot's the same.
    {"AReversedFill", Small(),
     Edited(Small(), "0.011000 T3 | @ScanLevel 0 10\n0.012000 T3 | @ScanLevel 1 20\n0.013000 T3 | @ScanLevel 2 30",
            "0.011000 T3 | @ScanLevel 2 30\n0.012000 T3 | @ScanLevel 1 20\n0.013000 T3 | @ScanLevel 0 10"),
     {"levels: 3 compared, alike", "fill order: 2 of 3 differ; the first slot 1 of A line 25: after slot 0 in A, before it in B"},
     "they differ: fill order"},
    // Slots 1 and 2 seen in one look of the watch, in either order: levels
    // that came at one time have no order between them.
    {"AFillSeenInFewerLooks", Small(),
     Edited(Small(), "0.011000 T3 | @ScanLevel 0 10\n0.012000 T3 | @ScanLevel 1 20\n0.013000 T3 | @ScanLevel 2 30",
            "0.012000 T3 | @ScanLevel 0 10\n0.013000 T3 | @ScanLevel 2 30\n0.013000 T3 | @ScanLevel 1 20"),
     {"fill order: 3 compared, alike"}, "alike"},
    // B stopped a callback sooner: the same stream, and its tail.
    {"TheStreamsTail", Small(),
     Edited(Edited(Small(), "0.114010 T2 | CodecRead", ""), "0.114000 T2 | @CodecCallback", ""),
     {"codec stream, A line 30, B line 30: 4 and 3 callbacks, 4 and 3 reads, alike over the first 3; A goes on for 1 "
      "more before its stop",
      "data files: A 64 bytes, B 48; A's last 16 bytes are its stream's tail", "data files' bytes: 48 compared, alike"},
     "they differ: stream's tail", SmallData().substr(0, 48)},
};

class Judgement : public ::testing::TestWithParam<Judged> {};

TEST_P(Judgement, SaysWhatDiffersInItsLinesAndItsLast) {
    const Judged& j = GetParam();
    const Outcome compared = Compared(j.A, j.B, "", j.DataB);
    EXPECT_EQ(compared.Errors, "");
    EXPECT_EQ(compared.ExitCode, j.Last == "alike" ? 0 : 1) << compared.Output;
    EXPECT_EQ(LastLine(compared), j.Last) << compared.Output;
    for (const std::string& line : j.Lines) {
        EXPECT_NE(std::find(compared.Lines.begin(), compared.Lines.end(), line), compared.Lines.end())
            << "no line\n" << line << "\nin\n" << compared.Output;
    }
}

INSTANTIATE_TEST_SUITE_P(Pairs, Judgement, ::testing::ValuesIn(kJudged),
                         [](const auto& param) { return std::string(param.param.Name); });

// A result and the pace of the hand-overs, three times as long, apart: the
// verdict whole.
TEST(Diff, GivesItsVerdictOnAHandWrittenPairWhole) {
    const Outcome compared = Compared(Small(), Edited(Small("600.0"), "SetPower 7 1 -> 1", "SetPower 7 1 -> 0"), "");
    EXPECT_EQ(compared.ExitCode, 1) << compared.Errors;
    EXPECT_EQ(compared.Output,
              "A: a.txt, 41 lines, 28 calls, vkq250api.dll\n"
              "B: b.txt, 41 lines, 28 calls, vkq250api.dll\n"
              "results that differ: 1\n"
              "  A line 3, B line 3: SetPower 7 1 -> 1 | -> 0\n"
              "levels: 3 compared, alike\n"
              "fill order: 3 compared, alike\n"
              "readings: 36 compared, alike\n"
              "codec stream, A line 30, B line 30: 4 and 4 callbacks, 4 and 4 reads, their results alike\n"
              "data files' bytes: 64 compared, alike\n"
              "\n"
              "durations (medians alike within 0.25 of the longer, or 50 us; 1 ms if called under 10 times):\n" +
                  kHeader + "\n"
              "  @CodecCallback                     50.0         50.0  1.000      50.0      50.0  1.000  the program's\n"
              "  @CodecCallback (the first)      16000.0      16000.0  1.000   16000.0   16000.0  1.000\n"
              "  @CodecCallback (the gap)        16000.0      16000.0  1.000   16000.0   16000.0  1.000\n"
              "  @ScanLevel (the last)            3000.0       3000.0  1.000    3000.0    3000.0  1.000\n"
              "  BlockScan                          50.0         50.0  1.000      50.0      50.0  1.000\n"
              "  CloseRadioDevice                   20.0         20.0  1.000      20.0      20.0  1.000\n"
              "  CodecRead                          10.0         10.0  1.000      10.0      10.0  1.000\n"
              "  CodecStart                         50.0         50.0  1.000      50.0      50.0  1.000\n"
              "  CodecStop                          10.0         10.0  1.000      10.0      10.0  1.000\n"
              "  GetSSPipelined                    200.0        200.0  1.000     200.0     200.0  1.000\n"
              "  OpenRadioDevice                   100.0        100.0  1.000     100.0     100.0  1.000\n"
              "  SetAGC                              1.0          1.0  1.000       1.0       1.0  1.000\n"
              "  SetAtten                            1.0          1.0  1.000       1.0       1.0  1.000\n"
              "  SetFreqPipelined                  200.0        600.0  3.000     200.0     600.0  3.000  apart\n"
              "  SetPower                            1.0          1.0  1.000       1.0       1.0  1.000\n"
              "  StopBlockScan                       5.0          5.0  1.000       5.0       5.0  1.000\n"
              "\n"
              "they differ: durations, results\n");
}

// ---- settings: the round trip

// A trace of what a receiver library written apart from the project does,
// made from a trace of the simulator's: its data file too.
using Edit = std::function<void(Taken&)>;

// The trace's lines with text put before the first line that holds `at`.
std::string Inserted(const std::string& trace, const std::string& at, const std::string& text) {
    std::string edited = trace;
    const auto found = edited.find(at);
    EXPECT_NE(found, std::string::npos) << "no " << at;
    if (found != std::string::npos) edited.insert(edited.rfind('\n', found) + 1, text);
    return edited;
}

// A line's time, its first field, in seconds.
double TimeOf(const std::string& trace, const std::string& at) {
    const auto found = trace.find(at);
    return found == std::string::npos ? 0 : std::stod(trace.substr(trace.rfind('\n', found) + 1));
}

// Callbacks that find nothing, before the first that finds data: a library
// that calls back before its data comes.
void EmptyCallbacksFirst(Taken& taken) {
    std::string& trace = taken.Run.Trace;
    const double start = TimeOf(trace, "| CodecStart ");
    const double first = TimeOf(trace, "| @CodecCallback |");
    std::string callbacks;
    for (int i = 1; i <= 3; ++i) {
        char time[32];
        std::snprintf(time, sizeof time, "%.6f", start + (first - start) * i / 4);
        callbacks += std::string(time) + " T99 | @CodecCallback | 1.0us | result 0\n";
        callbacks.insert(callbacks.rfind(time), std::string(time) + " T99 | CodecRead 7 ptr 4096 -> 0 | 0.2us | delivered 0\n");
    }
    trace = Inserted(trace, "| CodecRead ", callbacks);
}

struct RoundTrip {
    const char* Name;
    const char* Program;
    Settings Traced;
    // What the settings must hold: the start of one of their lines each,
    // for a POSIX shell. What the trace shows is held to the trace itself,
    // not to what diff makes of it.
    std::vector<std::string> Derived = {};
    // What their comments must name. Where they name one, the settled run is
    // held only to the traced lines, and its bytes too where none names the
    // stream's bytes.
    std::vector<std::string> Comments = {};
    std::string Library = kDefaultLibrary;
    Edit Edited = {};
};

std::ostream& operator<<(std::ostream& out, const RoundTrip& r) { return out << r.Name; }

const std::string kBytesComment = "the stream's bytes: the settled stream's are the simulated signal";

// For each program a failure by call, a failure by frequency (for ifrecord,
// which tunes nothing, the stream's own chunks) and a slow pace or stream;
// each fixture library; what a receiver written apart does, traced and as
// edited traces.
const RoundTrip kRoundTrips[] = {
    // Each frequency is handed over once: by call or by frequency, the same failures.
    {"StepSweepFailingByCall", "stepsweep", {{"SETFREQ_FAIL_CALLS", "5,300-301"}, {"GETSS_FAIL_CALLS", "9"}},
     {"export VKSIM_SETFREQ_FAIL_", "export VKSIM_GETSS_FAIL_"}},
    {"StepSweepFailingByFrequency", "stepsweep", {{"GETSS_FAIL_FREQS", "95900000"}, {"SETFREQ_FAIL_FREQS", "90000000"}},
     {"export VKSIM_SETFREQ_FAIL_FREQS=90000000\n", "export VKSIM_GETSS_FAIL_FREQS=95900000\n"}},
    {"StepSweepSlow", "stepsweep", {{"TUNE_US", "400"}}, {"export VKSIM_TUNE_US=4"}},
    {"TableSweepFailingByCall", "tablesweep", {{"RESULT_SetAtten", "0"}}, {"export VKSIM_RESULT_SetAtten=0\n"}},
    {"TableSweepFailingBySlot", "tablesweep", {{"SCAN_NEVER", "500"}, {"SCAN_SLOT_US", "200"}}, {"export VKSIM_SCAN_NEVER=500\n"}},
    {"TableSweepSlow", "tablesweep", {{"SCAN_SLOT_US", "2000"}}, {"export VKSIM_SCAN_SLOT_US=20"}},
    {"TableSweepReversed", "tablesweep", {{"SCAN_ORDER", "reverse"}, {"SCAN_SLOT_US", "200"}}, {"export VKSIM_SCAN_ORDER=reverse\n"}},
    {"IfRecordFailingByCall", "ifrecord", {{"RESULT_SetAGC", "0"}}, {"export VKSIM_RESULT_SetAGC=0\n"}},
    // Rounds of 9192 bytes, 18 ms apart: the program stops the stream within
    // a round of its last, under a sanitizer too.
    {"IfRecordInChunks", "ifrecord", {{"CODEC_CHUNKS", "4096,4096,1000,0"}}, {"export VKSIM_CODEC_CHUNKS=4096,4096,1000,0\n"}},
    // A result beyond the buffer ends a callback: two callbacks a round.
    {"IfRecordBeyondTheBuffer", "ifrecord", {{"CODEC_CHUNKS", "5000,0x1000,0"}, {"CODEC_RATE", "1024000"}},
     {"export VKSIM_CODEC_CHUNKS=5000,4096,0\n"}},
    {"IfRecordSlow", "ifrecord", {{"CODEC_RATE", "256000"}}},
    {"IfRecordPausedFirst", "ifrecord", {{"CODEC_PAUSE", "0:1500"}}, {"export VKSIM_CODEC_PAUSE=0:1"}},
    {"IfRecordLimited", "ifrecord", {{"CODEC_LIMIT", "640000"}}, {"export VKSIM_CODEC_LIMIT=640000\n"}},
    {"IfRecordSilent", "ifrecord", {{"CODEC_LIMIT", "0"}}, {"export VKSIM_CODEC_LIMIT=0\n"}},
    {"SlowToOpen", "tablesweep", {{"OPEN_MS", "3"}, {"SCAN_SLOT_US", "100"}}, {"export VKSIM_OPEN_MS=3\n"}},
    {"NoRecord", "tablesweep", {{"INFO", "empty"}, {"SCAN_SLOT_US", "100"}}, {"export VKSIM_INFO=empty\n"}},
    {"RecordOfItsOwnSize", "stepsweep", {{"INFO_SIZE", "100"}, {"TUNE_US", "50"}}, {"export VKSIM_INFO_SIZE=100\n"}},
    {"IdTextOutsideAscii", "stepsweep", {{"IDTEXT", "M7USBv2 日本の受信機"}, {"TUNE_US", "50"}},
     {"export VKSIM_IDTEXT='M7USBv2 日本の受信機'\n"}},
    // Libraries that lack entry points: answered as the tracer answered them.
    {"LackingBlockScan", "tablesweep", {}, {"export VKSIM_RESULT_BlockScan=0\n"}, {"BlockScan: the traced library lacks it"}, "no-blockscan"},
    {"LackingStopBlockScan", "tablesweep", {{"SCAN_SLOT_US", "100"}}, {}, {"StopBlockScan: the traced library lacks it"}, "no-stopblockscan"},
    {"LackingGetInfo", "tablesweep", {}, {}, {"GetInfo: the traced library lacks it"}, "no-getinfo"},
    {"LackingOpen", "tablesweep", {}, {"export VKSIM_RESULT_OpenRadioDevice=0\n"}, {"OpenRadioDevice: the traced library lacks it"}, "no-open"},
    {"LackingClose", "tablesweep", {{"SCAN_SLOT_US", "100"}}, {}, {"CloseRadioDevice: the traced library lacks it"}, "no-close"},
    {"LackingSetUp", "tablesweep", {{"SCAN_SLOT_US", "100"}}, {}, {"SetPower: the traced library lacks it"}, "no-setup"},
    {"LackingCodec", "ifrecord", {}, {}, {"CodecStart: the traced library lacks it"}, "no-codec"},
    {"LackingCodecRead", "ifrecord", {}, {"export VKSIM_RESULT_CodecRead=0\n"}, {"CodecRead: the traced library lacks it"}, "no-codecread"},
    {"LackingReads", "stepsweep", {}, {}, {"GetSSPipelined: the traced library lacks it"}, "no-getsspipelined"},
    {"LackingTuning", "stepsweep", {}, {}, {"SetFreqPipelined: the traced library lacks it"}, "no-setfreqpipelined"},
    // Edited traces.
    {"PipelinedFailureOfTheSimulatorsOwnResult", "stepsweep", {{"SETFREQ_FAIL_FREQS", "90000000"}, {"TUNE_US", "50"}},
     {"export VKSIM_SETFREQ_FAIL_FREQS=90000000\n", "export VKSIM_SETFREQ_FAIL_RESULT=1\n"}, {}, kDefaultLibrary,
     [](Taken& t) { t.Run.Trace = Edited(t.Run.Trace, "SetFreqPipelined 7 90000000 0 3 -> 4", "SetFreqPipelined 7 90000000 0 3 -> 1"); }},
    {"RecordFilledThoughGetInfoFailed", "stepsweep", {{"TUNE_US", "50"}},
     {"export VKSIM_RESULT_GetInfo=0\n", "export VKSIM_INFO=filled\n"}, {}, kDefaultLibrary,
     [](Taken& t) { t.Run.Trace = Edited(t.Run.Trace, "GetInfo 7 ptr 42 -> 1", "GetInfo 7 ptr 42 -> 0"); }},
    {"RecordBytesOfItsOwn", "tablesweep", {{"SCAN_SLOT_US", "100"}}, {"export VKSIM_INFO_BYTES=5:85,41:122\n"}, {}, kDefaultLibrary,
     [](Taken& t) {
         t.Run.Trace = Edited(t.Run.Trace, "bytes 2a0000000100", "bytes 2a0000000155");
         t.Run.Trace = Edited(t.Run.Trace, "0000000000000000 IdText", "000000000000007a IdText");
     }},
    {"EmptyCallbacksBeforeData", "ifrecord", {}, {"export VKSIM_CODEC_EMPTY_ROUNDS=3\n"}, {}, kDefaultLibrary, EmptyCallbacksFirst},
    {"LevelsOfItsOwn", "tablesweep", {{"SCAN_SLOT_US", "100"}}, {"export VKSIM_SCAN_LEVELS=500:7\n"}, {}, kDefaultLibrary,
     [](Taken& t) {
         const auto at = t.Run.Trace.find("@ScanLevel 500 ");
         ASSERT_NE(at, std::string::npos);
         t.Run.Trace.replace(at, t.Run.Trace.find('\n', at) - at, "@ScanLevel 500 7");
     }},
    {"LevelsOfAnOlderTracer", "tablesweep", {{"SCAN_SLOT_US", "100"}}, {"export VKSIM_SCAN_LEVELS=0:"},
     {"the trace lacks the table's frequencies"}, kDefaultLibrary,
     [](Taken& t) {
         const std::string field = " | frequencies 600000+200x1001";
         const auto at = t.Run.Trace.find(field);
         ASSERT_NE(at, std::string::npos);
         t.Run.Trace.erase(at, field.size());
     }},
    {"BytesOfItsOwn", "ifrecord", {}, {}, {kBytesComment}, kDefaultLibrary,
     [](Taken& t) { t.Data[1000] = static_cast<char>(t.Data[1000] ^ 1); }},
};

class Settled : public ::testing::TestWithParam<RoundTrip> {};

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

bool HasLineStarting(const std::string& text, const std::string& start) {
    return text.rfind(start, 0) == 0 || text.find("\n" + start) != std::string::npos;
}

// Whether a comment line of the settings (after mark, "#" or "rem") says it.
bool Says(const std::string& text, const std::string& mark, const std::string& said) {
    const std::vector<std::string> lines = Split(text, "\n");
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.rfind(mark + " ", 0) == 0 && line.find(said) != std::string::npos;
    });
}

// A traced run (or its trace edited), what the program wrote there, and
// the run of the simulator set as vktrace's settings say, one after the
// other, compared. A pair taken again takes the folders of the one before.
struct Trip {
    Taken Traced;
    Outcome Written;  // the traced lines and bytes: the traced run's, or its edited trace's replay
    std::string Shell, Cmd;  // the settings as vktrace wrote them
    Taken Settled;
    Outcome Compared;
};

// The settings vktrace derives from a traced run, for a shell.
std::string DerivedSettings(const Taken& taken, const std::string& suffix) {
    const Files files = {{"trace.txt", taken.Run.Trace}, {"trace.txt.data", taken.Data}};
    const Outcome shell = Vktrace({"settings", "trace.txt"}, files, suffix);
    EXPECT_EQ(shell.ExitCode, 0) << shell.Errors;
    return shell.Output;
}

Trip TakeTrip(const RoundTrip& r) {
    Trip trip{Take({.Program = r.Program, .Library = r.Library, .Settings = r.Traced}), {}, "", "", {}, {}};
    trip.Written = trip.Traced.Run;
    Files files = {{"trace.txt", trip.Traced.Run.Trace}, {"trace.txt.data", trip.Traced.Data}};
    if (r.Edited) {
        r.Edited(trip.Traced);
        files = {{"trace.txt", trip.Traced.Run.Trace}, {"trace.txt.data", trip.Traced.Data}};
        trip.Written = RunProgram({.Program = r.Program,
                                   .Settings = {{"REPLAY", "trace.txt"}, {"REPLAY_PACE", "fast"}},
                                   .Prepare = [files](const fs::path& folder) { PlantFiles(files, folder); },
                                   .FolderSuffix = "replay"});
        EXPECT_EQ(trip.Written.Errors, "") << "the edited trace replays whole";
    }
    const Outcome shell = Vktrace({"settings", "trace.txt"}, files, "shell");
    EXPECT_EQ(shell.ExitCode, 0) << shell.Errors;
    EXPECT_EQ(shell.Errors, "");
    trip.Shell = shell.Output;
    const Outcome cmd = Vktrace({"settings", "--cmd", "trace.txt"}, files, "cmd");
    EXPECT_EQ(cmd.ExitCode, 0) << cmd.Errors;
    trip.Cmd = cmd.Output;
    // Set as a user sets them: sourced by sh, or under Wine by cmd.exe.
    const std::string script = RunsOnWindows() ? "settings.cmd" : "settings.sh";
    const std::string lines = RunsOnWindows() ? trip.Cmd : trip.Shell;
    trip.Settled = Take({.Program = r.Program,
                         .Prepare = [script, lines](const fs::path& folder) { PlantFiles({{script, lines}}, folder); },
                         .FolderSuffix = "settled",
                         .SettingsScript = script});
    EXPECT_EQ(trip.Settled.Run.Errors, "") << "the shell takes every line, the simulator every setting\n" << lines;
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
bool KeepsItsPace(const std::string& set, const std::string& again) {
    const std::map<std::string, double> defaults = {
        {"TUNE_US", 200}, {"SCAN_SLOT_US", 1000}, {"CODEC_RATE", 512000}, {"OPEN_MS", 0}, {"CLOSE_MS", 0}};
    const auto value = [](const std::string& settings, const std::string& name, double otherwise) {
        const std::string start = "export VKSIM_" + name + "=";
        for (const std::string& line : Split(settings, "\n")) {
            if (line.rfind(start, 0) == 0) return std::stod(line.substr(start.size()));
        }
        return otherwise;
    };
    for (const auto& [name, otherwise] : defaults) {
        const double a = value(set, name, otherwise);
        const double b = value(again, name, otherwise);
        if (std::abs(a - b) > 0.1 * std::max(a, b)) return false;
    }
    return true;
}

// The settled run writes the traced lines, and its recording holds the
// traced bytes up to the program's stop (the first 1,280,000, or all of a
// shorter one), or the settings say in a comment what differs. What the
// trace shows is in the settings, each line accepted by sh (or cmd.exe under
// Wine) and by the simulator. Where no comment is asked for, diff finds the
// pair alike too: calls, arguments, results, levels, readings and the
// stream up to the program's stop on every pair; the medians of the paced
// rows within 10 % where the build is not sanitized (a sanitizer stretches
// the program's own time between calls, unevenly) and where the machine
// stretches a set time by less than that: a pair apart in durations alone
// is taken again, up to three times in all, and then judged only if two
// traced runs of the same settings keep one pace and the settled run keeps
// the pace it was set to. Settings that get the pace wrong part every pair
// on a quiet machine.
TEST_P(Settled, TheSimulatorSetAsTheTraceSaysRunsAlike) {
    const RoundTrip& r = GetParam();
    const bool judged = r.Comments.empty();
    Trip trip = TakeTrip(r);
    // A set time read off a trace (the open's) is as long as the machine let
    // it be: a pair whose settings lack a line is taken again, up to three
    // times in all.
    const auto lacking = [&r](const Trip& t) {
        return std::any_of(r.Derived.begin(), r.Derived.end(),
                           [&t](const std::string& derived) { return !HasLineStarting(t.Shell, derived); });
    };
    for (int attempt = 1; attempt < 3 && lacking(trip); ++attempt) {
        std::cerr << "note: the settings lack a line that the trace shows; taken again\n";
        trip = TakeTrip(r);
    }
    // Whether the machine keeps a set time now, asked once where a time
    // read off the trace is judged: a settled run can't be held closer to
    // its trace than two traced runs of the very same settings are to each
    // other (a busy machine stretches a paced call by its own delays,
    // unevenly), nor than the machine keeps a set time: where it adds its
    // own delay to each paced call, a pace read off a trace comes back
    // longer from a run set to it, and the settled run is slower by that
    // delay again.
    std::optional<bool> steady;
    const auto machineSteady = [&]() {
        if (steady) return *steady;
        const Taken again = Take({.Program = r.Program, .Library = r.Library, .Settings = r.Traced, .FolderSuffix = "again"});
        steady = DifferingInPace(Diff(trip.Traced, again, "steady", {"--time-tolerance", "0.1"})).count("durations") == 0;
        std::cerr << "note: two traced runs of the same settings "
                  << (*steady ? "keep one pace" : "differ in pace on this machine now; times are not judged") << "\n";
        if (*steady && !KeepsItsPace(trip.Shell, DerivedSettings(trip.Settled, "repaced"))) {
            steady = false;
            std::cerr << "note: the settled run does not keep the pace it was set to on this machine now; "
                         "times are not judged\n";
        }
        return *steady;
    };
    const auto inPaceAlone = [](const Outcome& compared) {
        std::set<std::string> differing = DifferingInPace(compared);
        differing.erase("stream's tail");
        return differing == std::set<std::string>{"durations"};
    };
    bool timesJudged = judged && !kSanitized;
    for (int attempt = 1; timesJudged && inPaceAlone(trip.Compared); ++attempt) {
        if (attempt == 3) {
            timesJudged = machineSteady();
            break;
        }
        std::cerr << "note: the pair differs in durations alone; taken again\n";
        trip = TakeTrip(r);
    }
    // A time read off the trace is held to its value where the machine keeps
    // a set time; else to its setting. The time of a call made once (the
    // open's, the close's) is one moment of the machine's, held to its
    // setting alone: its value read off a trace is held by the settings'
    // own test.
    const std::set<std::string> paces = {"TUNE_US", "SCAN_SLOT_US", "CODEC_RATE", "CODEC_PAUSE"};
    const std::set<std::string> once = {"OPEN_MS", "CLOSE_MS"};
    for (const std::string& derived : r.Derived) {
        if (HasLineStarting(trip.Shell, derived)) continue;
        const std::string name = derived.substr(0, derived.find('=') + 1);
        const std::string setting = name.substr(std::string("export VKSIM_").size(), name.size() - 14);
        const bool byName = once.count(setting) != 0 || (paces.count(setting) != 0 && (kSanitized || !machineSteady()));
        if (byName && HasLineStarting(trip.Shell, name)) continue;
        ADD_FAILURE() << derived << "\n" << trip.Shell;
    }
    for (const std::string& comment : r.Comments) {
        EXPECT_TRUE(Says(trip.Shell, "#", comment)) << comment << "\n" << trip.Shell;
        EXPECT_TRUE(Says(trip.Cmd, "rem", comment)) << comment << "\n" << trip.Cmd;
    }
    EXPECT_EQ(trip.Settled.Run.Lines, trip.Written.Lines) << trip.Shell;
    const bool bytesDiffer = std::find(r.Comments.begin(), r.Comments.end(), kBytesComment) != r.Comments.end();
    const std::string written = ReadFile(trip.Written.Folder / "IF.pcm").substr(0, kRecording);
    const std::string settled = ReadFile(trip.Settled.Run.Folder / "IF.pcm").substr(0, kRecording);
    EXPECT_EQ(written != settled, bytesDiffer) << "the recording's bytes";
    if (!judged) return;
    std::set<std::string> differing = DifferingInPace(trip.Compared);
    if (!timesJudged) differing.erase("durations");
    // The stream and its bytes are judged up to the program's stop, over the
    // whole recording.
    if (differing.erase("stream's tail") != 0) {
        EXPECT_GE(std::min(trip.Traced.Data.size(), trip.Settled.Data.size()), kRecording);
    }
    EXPECT_TRUE(differing.empty()) << trip.Shell << trip.Compared.Output;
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
