// A trace replayed end to end: each program traced over the simulated
// library under a scenario, then run again over the simulated library
// replaying that trace (traced too, for its durations): the same lines, the
// same "IF.pcm", the same calls, each at least as long as traced. And what a
// replay does when the program departs from its trace, or the trace can't be
// replayed; and traces carried between the Windows and the Linux builds.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <map>

#include "Expectations.h"
#include "Harness.h"
#include "TraceLines.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using Settings = std::vector<std::pair<std::string, std::string>>;

// What a traced run left: its outcome, the trace and its data file, and the
// recording.
struct Taken {
    Outcome Run;
    std::string Trace;
    std::string Data;
    std::string Recording;
};

Taken Take(Run run) {
    run.Traced = true;
    Taken taken{RunProgram(run), "", "", ""};
    taken.Trace = taken.Run.Trace;
    taken.Data = ReadFile(taken.Run.Folder / "trace.txt.data");
    taken.Recording = ReadFile(taken.Run.Folder / "IF.pcm");
    return taken;
}

using Plant = std::function<void(const fs::path& folder)>;

// A run that replays the trace, which stands in its folder as replayed.txt
// (and replayed.txt.data); relative, as the program runs in that folder.
// `plant` plants more there, after the trace.
Run Replaying(const std::string& program, const std::string& trace, const std::string& data,
              Settings more = {}, Plant plant = {}) {
    Settings settings = {{"REPLAY", "replayed.txt"}};
    settings.insert(settings.end(), more.begin(), more.end());
    return {.Program = program,
            .Settings = settings,
            .Prepare = [trace, data, plant](const fs::path& folder) {
                std::ofstream(folder / "replayed.txt", std::ios::binary) << trace;
                if (!data.empty()) std::ofstream(folder / "replayed.txt.data", std::ios::binary) << data;
                if (plant) plant(folder);
            }};
}

// The calls as the simulated library journals them, the program's and the
// callbacks' apart.
ByThread JournaledCalls(const Journal& journal) { return SimulatorByThread(journal); }

// Each call's end in trace order, in microseconds from the start of the
// trace's first call; the program's calls and the callbacks' reads apart.
std::vector<std::pair<std::string, double>> Ends(const std::vector<TraceLine>& trace) {
    std::vector<std::pair<std::string, double>> ends;
    double first = -1;
    for (const TraceLine& line : trace) {
        if (!line.IsCall()) continue;
        if (first < 0) first = line.Seconds;
        ends.emplace_back(line.Text, (line.Seconds - first) * 1e6 + *line.Microseconds);
    }
    std::stable_partition(ends.begin(), ends.end(), [](const auto& call) {
        return call.first.find("| CodecRead ") == std::string::npos;
    });
    return ends;
}

// The calls the tracer answered for a library that lacked them, as the
// replaying library answers them: as calls, which took no time.
std::vector<TraceLine> MissingAsCalls(std::vector<TraceLine> trace) {
    for (TraceLine& line : trace) {
        if (line.Journal.rfind("@Missing ", 0) != 0) continue;
        line.Journal.erase(0, 9);
        line.Microseconds = 0;
        line.Text = line.Journal;
    }
    return trace;
}

std::vector<std::string> SortedLevels(const std::vector<TraceLine>& trace) {
    std::vector<std::string> levels = JournalsOf(Where(trace, [](const TraceLine& line) { return line.IsLevel(); }));
    std::sort(levels.begin(), levels.end());
    return levels;
}

// The replayed run against the traced one, all that a replay keeps.
void ExpectSameRun(const Taken& traced, const Taken& replayed, bool paceKept) {
    EXPECT_EQ(replayed.Run.Errors, "");
    EXPECT_FALSE(replayed.Run.TimedOut);
    EXPECT_EQ(replayed.Run.ExitCode, traced.Run.ExitCode);
    EXPECT_EQ(replayed.Run.Lines, traced.Run.Lines);
    EXPECT_TRUE(replayed.Recording == traced.Recording)
        << "IF.pcm of " << replayed.Recording.size() << " bytes, traced " << traced.Recording.size();
    EXPECT_TRUE(replayed.Data == traced.Data) << "the stream's bytes differ";

    const std::vector<TraceLine> first = ParseTrace(traced.Trace);
    const std::vector<TraceLine> second = ParseTrace(replayed.Trace);
    const ByThread tracedCalls = TraceByThread(first);
    const std::vector<TraceLine> answered = MissingAsCalls(first);
    const ByThread answeredCalls = TraceByThread(answered);
    // The replaying library journals the trace's calls...
    const ByThread journaled = JournaledCalls(replayed.Run.Calls);
    EXPECT_EQ(journaled.Program, tracedCalls.Program);
    EXPECT_EQ(journaled.Library, tracedCalls.Library);
    // ...and traced again, it answers as the trace did.
    const ByThread retraced = TraceByThread(second);
    EXPECT_EQ(retraced.Program, answeredCalls.Program);
    EXPECT_EQ(retraced.Library, answeredCalls.Library);
    EXPECT_EQ(SortedLevels(second), SortedLevels(first));
    if (!paceKept) return;
    // No call returns before the trace has it end, counted from the first
    // call (a call that came late returns the sooner, to catch up); within
    // the trace's rounding of its times to the microsecond.
    const auto before = Ends(answered);
    const auto after = Ends(second);
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        EXPECT_GE(after[i].second, before[i].second - 3) << after[i].first << "\ntraced: " << before[i].first;
    }
}

struct Scenario {
    const char* Name;
    const char* Program;
    Settings Traced;  // the simulated library's settings for the traced run
    std::string Library = kDefaultLibrary;
    std::vector<Interrupt> Interrupts = {};  // sent to both runs alike
    Settings Replay = {};                    // beside VKSIM_REPLAY
};

std::ostream& operator<<(std::ostream& out, const Scenario& s) { return out << s.Name; }

class RoundTrip : public ::testing::TestWithParam<Scenario> {};

TEST_P(RoundTrip, ReplaysTheTracedRunExactly) {
    const Scenario& s = GetParam();
    const Taken traced = Take({.Program = s.Program, .Library = s.Library, .Settings = s.Traced,
                               .Interrupts = s.Interrupts});
    ASSERT_FALSE(traced.Run.TimedOut);
    ASSERT_EQ(traced.Run.ExitCode, 0);
    e2e::Run replay = Replaying(s.Program, traced.Trace, traced.Data, s.Replay);
    replay.Interrupts = s.Interrupts;
    const Taken replayed = Take(replay);
    ExpectSameRun(traced, replayed, s.Replay.empty());
}

constexpr int kStop = SIGINT;

const Scenario kScenarios[] = {
    {"TableSweep", "tablesweep", {{"SCAN_SLOT_US", "0"}}},
    {"TableSweepReverse", "tablesweep", {{"SCAN_SLOT_US", "100"}, {"SCAN_ORDER", "reverse"}}},
    {"TableSweepSlowWithTransients", "tablesweep",
     {{"SCAN_SLOT_US", "1500"}, {"SCAN_TRANSIENT", "3:0x80000000,700:300"}}},
    {"TableSweepScanFailsToStart", "tablesweep", {{"RESULT_BlockScan", "0"}}},
    {"TableSweepNoSetUp", "tablesweep", {{"SCAN_SLOT_US", "0"}}, "no-setup"},
    // GetInfo matched by the Size the program passed, not the one the library wrote.
    {"TableSweepInfoOfItsOwnSize", "tablesweep", {{"SCAN_SLOT_US", "0"}, {"INFO_SIZE", "64"}}},
    {"TableSweepStoppedByCtrlC", "tablesweep", {{"SCAN_SLOT_US", "0"}, {"SCAN_NEVER", "500"}},
     kDefaultLibrary, {{.AfterLine = "Freq: 699800", .Signal = kStop, .Delay = std::chrono::milliseconds(300)}}},
    {"StepSweep", "stepsweep", {}},
    {"StepSweepFailures", "stepsweep",
     {{"TUNE_US", "0"}, {"SETFREQ_FAIL_FREQS", "88060000"}, {"GETSS_FAIL_CALLS", "5,1000"}}},
    {"StepSweepPowerFails", "stepsweep", {{"TUNE_US", "0"}, {"RESULT_SetPower", "0"}}},
    {"StepSweepNoReadings", "stepsweep", {{"TUNE_US", "0"}}, "no-getsspipelined"},
    {"StepSweepStoppedDuringOpen", "stepsweep", {{"OPEN_MS", "600"}}, kDefaultLibrary,
     {{.AfterLine = "@Load", .Signal = kStop, .Delay = std::chrono::milliseconds(200), .InJournal = true}}},
    {"StepSweepFast", "stepsweep", {}, kDefaultLibrary, {}, {{"REPLAY_PACE", "fast"}}},
    {"IfRecord", "ifrecord", {{"CODEC_RATE", "0"}}},
    {"IfRecordOddChunks", "ifrecord", {{"CODEC_RATE", "0"}, {"CODEC_CHUNKS", "1000,4096,333,0,5000"}}},
    {"IfRecordPausingStream", "ifrecord",
     {{"CODEC_RATE", "2048000"}, {"CODEC_PAUSE", "320000:400,960000:200"}}},
    {"IfRecordNotOnUsb", "ifrecord", {{"INFO", "empty"}}},
    {"IfRecordStreamFailsToStart", "ifrecord", {{"RESULT_CodecStart", "0"}}},
    {"IfRecordStoppedByCtrlC", "ifrecord", {{"CODEC_RATE", "0"}, {"CODEC_LIMIT", "300000"}}, kDefaultLibrary,
     {{.AfterLine = "Codec streaming properly started!", .Signal = kStop,
       .Delay = std::chrono::milliseconds(600)}}},
    // Runs the program gave up on after its ten seconds of patience.
    {"TableSweepGivenUp", "tablesweep", {{"SCAN_SLOT_US", "0"}, {"SCAN_NEVER", "500"}}},
    {"IfRecordGivenUp", "ifrecord", {{"CODEC_RATE", "0"}, {"CODEC_LIMIT", "640000"}}},
};

INSTANTIATE_TEST_SUITE_P(Scenarios, RoundTrip, ::testing::ValuesIn(kScenarios),
                         [](const auto& param) { return std::string(param.param.Name); });

// At the fast pace the answers come at once, and what the program waits out
// itself (its patience) takes as long as traced: the same lines.
class FastRoundTrip : public ::testing::TestWithParam<Scenario> {};

TEST_P(FastRoundTrip, ReplaysTheTracedRunsLines) {
    const Scenario& s = GetParam();
    const Taken traced = Take({.Program = s.Program, .Library = s.Library, .Settings = s.Traced});
    ASSERT_FALSE(traced.Run.TimedOut);
    ASSERT_EQ(traced.Run.ExitCode, 0);
    ExpectSameRun(traced, Take(Replaying(s.Program, traced.Trace, traced.Data, {{"REPLAY_PACE", "fast"}})), false);
}

// Those without a stop request, which would come at another point of a run
// that is quicker.
std::vector<Scenario> Unstopped() {
    std::vector<Scenario> unstopped;
    for (const Scenario& s : kScenarios) {
        if (s.Interrupts.empty() && s.Replay.empty()) unstopped.push_back(s);
    }
    return unstopped;
}

INSTANTIATE_TEST_SUITE_P(Scenarios, FastRoundTrip, ::testing::ValuesIn(Unstopped()),
                         [](const auto& param) { return std::string(param.param.Name); });

// As ExpectOrderlyEnd, but for what the replay says on standard error.
void ExpectCleanEnd(const Outcome& outcome) {
    EXPECT_FALSE(outcome.TimedOut) << "the program did not end in time";
    EXPECT_EQ(outcome.ExitCode, 0);
    ASSERT_FALSE(outcome.Output.empty());
    EXPECT_EQ(outcome.Output.back(), '\n') << "the last line is cut";
}

// A trace says nothing of the platform but paths and thread numbers: one
// taken under Wine replays on Linux, and one taken on Linux under Wine.
class AcrossBuilds : public ::testing::TestWithParam<Scenario> {};

TEST_P(AcrossBuilds, ATraceOfOneBuildReplaysOnTheOther) {
    if (!WineLeg()) GTEST_SKIP() << "for the Windows legs, which have both builds";
    const Scenario& s = GetParam();
    for (const bool tracedOnLinux : {false, true}) {
        SCOPED_TRACE(tracedOnLinux ? "traced on Linux" : "traced under Wine");
        const Taken traced = Take({.Program = s.Program, .Settings = s.Traced, .LinuxBuild = tracedOnLinux});
        e2e::Run replay = Replaying(s.Program, traced.Trace, traced.Data);
        replay.LinuxBuild = !tracedOnLinux;
        ExpectSameRun(traced, Take(replay), true);
    }
}

const Scenario kAcross[] = {
    {"TableSweep", "tablesweep", {{"SCAN_SLOT_US", "100"}}},
    {"StepSweep", "stepsweep", {{"TUNE_US", "0"}, {"GETSS_FAIL_CALLS", "7"}}},
    {"IfRecord", "ifrecord", {{"CODEC_RATE", "0"}, {"CODEC_CHUNKS", "4096,1000,0"}}},
};

INSTANTIATE_TEST_SUITE_P(Programs, AcrossBuilds, ::testing::ValuesIn(kAcross),
                         [](const auto& param) { return std::string(param.param.Name); });

// The replay's one line on standard error, and the same in the journal.
void ExpectOneLine(const Outcome& outcome, const std::string& library, const std::string& text,
                   const std::string& event) {
    EXPECT_EQ(outcome.Errors, "simulated " + library + ": " + text + "\n");
    EXPECT_EQ(CallsNamed(outcome.Calls, event).size(), 1u);
    const std::vector<std::string> journal = Split(ReadFile(outcome.Folder / "journal.txt"), "\n");
    EXPECT_NE(std::find(journal.begin(), journal.end(), event + " " + text), journal.end())
        << "the journal says it too";
}

// The number of the first (or the last) line with this call.
std::string LineOf(const std::string& trace, const std::string& start, bool last = false) {
    const std::vector<std::string> lines = Split(trace, "\n");
    std::size_t found = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].find("| " + start) == std::string::npos) continue;
        found = i + 1;
        if (!last) break;
    }
    EXPECT_NE(found, 0u) << "no line with " << start;
    return std::to_string(found);
}

TEST(Replay, AnEditedArgumentIsADepartureAndEveryCallFailsFromThere) {
    const Taken traced = Take({.Program = "stepsweep", .Settings = {{"TUNE_US", "0"}}});
    std::string edited = traced.Trace;
    const auto at = edited.find("| SetAtten 7 0 -> 1");
    ASSERT_NE(at, std::string::npos);
    edited.replace(at, 14, "| SetAtten 7 1");
    const Outcome replayed = RunProgram(Replaying("stepsweep", edited, ""));
    ExpectCleanEnd(replayed);
    EXPECT_LT(replayed.Elapsed, std::chrono::seconds(5));
    ExpectOneLine(replayed, "vkq250api.dll",
                  "VKSIM_REPLAY=replayed.txt: line " + LineOf(edited, "SetAtten") +
                      ": the trace has SetAtten 7 1, the program called SetAtten 7 0; every call fails from here",
                  "@Departure");
    // The receiver fails from the departure on, as a receiver that has gone.
    EXPECT_NE(std::find(replayed.Lines.begin(), replayed.Lines.end(), "The attenuator failed to turn OFF"),
              replayed.Lines.end());
    bool fromDeparture = false;
    for (const JournalEntry& call : replayed.Calls) {
        if (call.Name == "@Departure") fromDeparture = true;
        if (!fromDeparture || call.Name.front() == '@') continue;
        const bool pipelined = call.Name == "SetFreqPipelined" || call.Name == "GetSSPipelined";
        EXPECT_EQ(call.Result, pipelined ? "1" : "0") << Rendered({call}).front();
    }
    EXPECT_TRUE(fromDeparture);
}

TEST(Replay, ARunCutShortReplayedByAFullRunDepartsWhereTheTraceEnds) {
    const Taken traced = Take({.Program = "stepsweep",
                               .Settings = {{"OPEN_MS", "600"}},
                               .Interrupts = {{.AfterLine = "@Load", .Signal = kStop,
                                               .Delay = std::chrono::milliseconds(200), .InJournal = true}}});
    ASSERT_NE(traced.Trace.find("CloseRadioDevice"), std::string::npos);
    const Outcome replayed = RunProgram(Replaying("stepsweep", traced.Trace, ""));
    ExpectCleanEnd(replayed);
    EXPECT_LT(replayed.Elapsed, std::chrono::seconds(5));
    ExpectOneLine(replayed, "vkq250api.dll",
                  "VKSIM_REPLAY=replayed.txt: line " + LineOf(traced.Trace, "CodecStop") +
                      ": the trace has CodecStop 7, the program called SetFreqPipelined 7 88000000 1 20; "
                      "every call fails from here",
                  "@Departure");
}

// A trace that holds more calls than the program makes (here calls added
// at its end): the replay says at its end how many were left untaken and the
// line of the first, once, on standard error and in the journal.
struct Untaken {
    const char* Name;
    const char* Program;
    std::vector<std::string> Added;  // the calls added, each "Name arg ... -> result"
};

std::ostream& operator<<(std::ostream& out, const Untaken& u) { return out << u.Name; }

class UntakenCalls : public ::testing::TestWithParam<Untaken> {};

TEST_P(UntakenCalls, AreSaidAtTheEnd) {
    const Untaken& u = GetParam();
    const Taken traced = Take({.Program = u.Program, .Settings = {{"SCAN_SLOT_US", "0"}, {"TUNE_US", "0"}}});
    std::string trace = traced.Trace;
    const std::size_t lines = static_cast<std::size_t>(std::count(trace.begin(), trace.end(), '\n'));
    for (const std::string& call : u.Added) trace += "9.000000 T1 | " + call + " | 5.0us\n";
    const Outcome replayed = RunProgram(Replaying(u.Program, trace, traced.Data));
    ExpectCleanEnd(replayed);
    EXPECT_EQ(replayed.Lines, traced.Run.Lines);
    const std::string first = u.Added.front().substr(0, u.Added.front().find(" -> "));
    const std::size_t count = u.Added.size();
    ExpectOneLine(replayed, LibraryFileOf(u.Program),
                  "VKSIM_REPLAY=replayed.txt: line " + std::to_string(lines + 1) + ": the replay ends with " +
                      std::to_string(count) + " traced call" + (count == 1 ? "" : "s") + " untaken, from " + first +
                      " on",
                  "@Untaken");
}

const Untaken kUntaken[] = {
    {"OneCall", "stepsweep", {"CloseRadioDevice 7 -> 1"}},
    {"ASecondRun", "tablesweep", {"OpenRadioDevice 0 -> 7", "GetInfo 7 ptr 42 -> 0", "CloseRadioDevice 7 -> 1"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, UntakenCalls, ::testing::ValuesIn(kUntaken),
                         [](const auto& param) { return std::string(param.param.Name); });

// A trace of a run cut short by Ctrl-C while the program waited on the
// receiver, replayed by a run that waits on: the replay departs a second
// after the traced stop was due, and the program gives up as it does on a
// receiver that stopped delivering.
struct CutShort {
    const char* Name;
    const char* Program;
    Settings Traced;
    const char* StopAfter;  // the line after which the traced run was stopped
    const char* Stop;       // the traced call that the full run never makes
    const char* GivenUp;    // how the program's line of giving up begins
    // The lines after it: every call fails once the replay has departed.
    std::vector<std::string> Teardown;
};

std::ostream& operator<<(std::ostream& out, const CutShort& c) { return out << c.Name; }

class CutShortReplay : public ::testing::TestWithParam<CutShort> {};

TEST_P(CutShortReplay, DepartsASecondAfterTheTracedStopWasDue) {
    const CutShort& c = GetParam();
    const Taken traced = Take({.Program = c.Program, .Settings = c.Traced,
                               .Interrupts = {{.AfterLine = c.StopAfter, .Signal = kStop,
                                               .Delay = std::chrono::milliseconds(300)}}});
    ASSERT_FALSE(traced.Run.InterruptedAt.empty());
    // Signal 0 only marks when the journal first had each line: the end of the
    // traced stream or scan, then the departure.
    e2e::Run replay = Replaying(c.Program, traced.Trace, traced.Data);
    replay.Interrupts = {{.AfterLine = c.StopAfter, .Signal = 0},
                         {.AfterLine = "@Departure", .Signal = 0, .InJournal = true}};
    const Outcome replayed = RunProgram(replay);
    ExpectCleanEnd(replayed);
    ExpectOneLine(replayed, LibraryFileOf(c.Program),
                  "VKSIM_REPLAY=replayed.txt: line " + LineOf(traced.Trace, c.Stop) + ": the trace has " +
                      c.Stop + " by now, the program called nothing; every call fails from here",
                  "@Departure");
    ASSERT_EQ(replayed.InterruptedAt.size(), 2u);
    // Due 300 ms after the line, and a second's grace; generous for loaded machines.
    const auto waited = replayed.InterruptedAt[1] - replayed.InterruptedAt[0];
    EXPECT_GE(waited, std::chrono::milliseconds(1200));
    EXPECT_LE(waited, std::chrono::milliseconds(2500));
    const auto given = std::find_if(replayed.Lines.begin(), replayed.Lines.end(),
                                    [&](const std::string& line) { return line.rfind(c.GivenUp, 0) == 0; });
    ASSERT_NE(given, replayed.Lines.end()) << replayed.Output;
    EXPECT_EQ(std::vector<std::string>(given + 1, replayed.Lines.end()), c.Teardown);
}

const CutShort kCutShort[] = {
    {"TableSweep", "tablesweep", {{"SCAN_SLOT_US", "0"}, {"SCAN_NEVER", "500"}}, "Freq: 699800",
     "StopBlockScan 7", "No level arrived for 700000 Hz", {"Block scanning couldn't stop", "The device failed to close"}},
    {"IfRecord", "ifrecord", {{"CODEC_RATE", "0"}, {"CODEC_LIMIT", "300000"}},
     "Codec streaming properly started!", "CodecStop 7", "The output file has not grown beyond",
     {"The device failed to close"}},
};

INSTANTIATE_TEST_SUITE_P(Programs, CutShortReplay, ::testing::ValuesIn(kCutShort),
                         [](const auto& param) { return std::string(param.param.Name); });

struct Unreadable {
    const char* Name;
    const char* Program;  // the program that replays
    // Makes the trace as taken unreadable; gives what the refusal says
    // after "VKSIM_".
    std::function<std::string(std::string& trace, std::string& data)> Spoil;
    Settings More = {};
    const char* Traced = "ifrecord";
    Plant Planted = {};
};

std::ostream& operator<<(std::ostream& out, const Unreadable& u) { return out << u.Name; }

class UnreadableTrace : public ::testing::TestWithParam<Unreadable> {};

TEST_P(UnreadableTrace, IsRefusedBeforeTheFirstAnswerWithItsLine) {
    const Unreadable& u = GetParam();
    const Taken traced = Take({.Program = u.Traced, .Settings = {{"CODEC_RATE", "0"}, {"TUNE_US", "0"}}});
    std::string trace = traced.Trace;
    std::string data = traced.Data;
    const std::string refusal = u.Spoil(trace, data);
    const Outcome replayed = RunProgram(Replaying(u.Program, trace, data, u.More, u.Planted));
    ExpectCleanEnd(replayed);
    const std::string model = std::string(u.Program) == "stepsweep" ? "VK-Q250" : "VK-Q210";
    EXPECT_EQ(replayed.Lines, std::vector<std::string>{"No " + model + " device could be opened !"});
    ExpectOneLine(replayed, LibraryFileOf(u.Program), "VKSIM_" + refusal, "@BadSetting");
    EXPECT_EQ(Rendered(replayed.Calls), std::vector<std::string>{"OpenRadioDevice 0 -> 0"});
}

const Unreadable kUnreadable[] = {
    {"Missing", "ifrecord",
     [](std::string&, std::string&) {
         return std::string("REPLAY=nowhere.txt: the trace can't be read: No such file or directory");
     },
     {{"REPLAY", "nowhere.txt"}}},
    {"ALineNotUnderstood", "ifrecord",
     [](std::string& trace, std::string&) {
         const auto third = trace.find('\n', trace.find('\n') + 1) + 1;
         trace.insert(third, "0.5 T1 | SetVolume 7 3 -> 1 | 1.0us\n");
         return std::string("REPLAY=replayed.txt: line 3: no entry point of the receiver: SetVolume");
     }},
    // What the trace holds and the name it has reach the terminal as text.
    {"AControlCharacterInALine", "ifrecord",
     [](std::string& trace, std::string&) {
         const auto third = trace.find('\n', trace.find('\n') + 1) + 1;
         trace.insert(third, "0.5 T1 | \x1b[2J 7 3 -> 1 | 1.0us\n");
         return std::string("REPLAY=replayed.txt: line 3: no entry point of the receiver: \\x1b[2J");
     }},
    {"AControlCharacterInItsName", "ifrecord",
     [](std::string&, std::string&) {
         // Windows takes no control character in a file name at all.
         return std::string("REPLAY=no\\x1bwhere.txt: the trace can't be read: ") +
                (RunsOnWindows() ? "Invalid argument" : "No such file or directory");
     },
     {{"REPLAY", "no\x1bwhere.txt"}}},
    {"AShortDataFile", "ifrecord",
     [](std::string& trace, std::string& data) {
         data.pop_back();
         return "REPLAY=replayed.txt: line " + LineOf(trace, "CodecRead 7 ptr 4096 -> 4096 | ", true) +
                ": the data file replayed.txt.data holds " + std::to_string(data.size()) +
                " bytes, the trace has handed out " + std::to_string(data.size() + 1) + " by here";
     }},
    {"NoDataFile", "ifrecord",
     [](std::string& trace, std::string& data) {
         data.clear();
         return "REPLAY=replayed.txt: line " + LineOf(trace, "CodecRead 7 ptr 4096 -> 4096 | ") +
                ": the data file replayed.txt.data holds 0 bytes, the trace has handed out 4096 by here";
     }},
    // Read from its start as far as its size, which only a regular file has.
    {"ADataFileThatIsAFolder", "ifrecord",
     [](std::string&, std::string& data) {
         data.clear();
         return std::string("REPLAY=replayed.txt: the data file replayed.txt.data is not a regular file");
     },
     {}, "ifrecord", [](const fs::path& folder) { fs::create_directory(folder / "replayed.txt.data"); }},
    // Longer than any line the tracer writes: refused as soon as it is read.
    {"ALineOfMoreThanAMegabyte", "ifrecord",
     [](std::string& trace, std::string&) {
         const auto third = trace.find('\n', trace.find('\n') + 1) + 1;
         trace.insert(third, "0.5 T1 | " + std::string(1 << 20, 'x') + "\n");
         return std::string("REPLAY=replayed.txt: line 3: longer than 1048576 bytes");
     }},
    {"TheOtherModel", "tablesweep",
     [](std::string&, std::string&) {
         return std::string("REPLAY=replayed.txt: line 1: a trace of vkq250api.dll, not of vkq210api.dll");
     },
     {}, "stepsweep"},
    {"ASettingThatChangesAnswers", "ifrecord",
     [](std::string&, std::string&) {
         return std::string("CODEC_RATE=0: expected no setting of the simulated receiver's beside "
                            "VKSIM_REPLAY, which answers as its trace");
     },
     {{"CODEC_RATE", "0"}, {"SEED", "5"}}},
};

INSTANTIATE_TEST_SUITE_P(Cases, UnreadableTrace, ::testing::ValuesIn(kUnreadable),
                         [](const auto& param) { return std::string(param.param.Name); });

// A file without end and without a line end (under Wine the same device,
// on drive Z:) is read no further than the longest line a trace may have.
TEST(Replay, AnEndlessFileIsRefusedAtItsFirstLine) {
    const std::string zero = RunsOnWindows() ? "Z:\\dev\\zero" : "/dev/zero";
    const Outcome replayed =
        RunProgram({.Program = "tablesweep", .Settings = {{"REPLAY", zero}}, .Timeout = std::chrono::seconds(30)});
    ExpectCleanEnd(replayed);
    EXPECT_EQ(replayed.Lines, std::vector<std::string>{"No VK-Q210 device could be opened !"});
    const std::string shown = RunsOnWindows() ? "Z:\\\\dev\\\\zero" : zero;
    ExpectOneLine(replayed, "vkq210api.dll", "VKSIM_REPLAY=" + shown + ": line 1: longer than 1048576 bytes",
                  "@BadSetting");
}

// The journal may not be the trace it replays, nor its data file: the lines
// it appended would spoil the trace for the next replay. Refused as a bad
// setting, on standard error alone, and the trace stays as it was.
struct OnTheTrace {
    const char* Name;
    const char* Journal;
    Plant Planted = {};
};

std::ostream& operator<<(std::ostream& out, const OnTheTrace& o) { return out << o.Name; }

class JournalOnTheTrace : public ::testing::TestWithParam<OnTheTrace> {};

TEST_P(JournalOnTheTrace, IsRefusedAndTheTraceStaysWhole) {
    const OnTheTrace& o = GetParam();
    const Taken traced = Take({.Program = "ifrecord", .Settings = {{"CODEC_RATE", "0"}}});
    const Outcome replayed =
        RunProgram(Replaying("ifrecord", traced.Trace, traced.Data, {{"JOURNAL", o.Journal}}, o.Planted));
    ExpectCleanEnd(replayed);
    EXPECT_EQ(replayed.Lines, std::vector<std::string>{"No VK-Q210 device could be opened !"});
    EXPECT_EQ(replayed.Errors, "simulated vkq210api.dll: VKSIM_JOURNAL=" + std::string(o.Journal) +
                                   ": expected a file other than VKSIM_REPLAY's trace and its data file\n");
    EXPECT_TRUE(ReadFile(replayed.Folder / "replayed.txt") == traced.Trace) << "the trace was written to";
    EXPECT_TRUE(ReadFile(replayed.Folder / "replayed.txt.data") == traced.Data) << "the data file was written to";
}

const OnTheTrace kOnTheTrace[] = {
    {"ByItsName", "replayed.txt"},
    {"ByAnotherPath", "./replayed.txt"},
    {"ThroughAHardLink", "linked.txt",
     [](const fs::path& folder) { fs::create_hard_link(folder / "replayed.txt", folder / "linked.txt"); }},
    {"ItsDataFile", "replayed.txt.data"},
};

INSTANTIATE_TEST_SUITE_P(Names, JournalOnTheTrace, ::testing::ValuesIn(kOnTheTrace),
                         [](const auto& param) { return std::string(param.param.Name); });

// Nor may the replay's own trace be traced into, by the tracer standing in
// for the replaying library: it refuses the trace, or its data file, by any
// name, once on standard error, and traces there; the replay goes on, and
// the trace and its data file stay as they were.
class TracedIntoItsReplay : public ::testing::TestWithParam<OnTheTrace> {};

TEST_P(TracedIntoItsReplay, IsRefusedAndTheTraceStaysWhole) {
    const OnTheTrace& o = GetParam();
    const Taken traced = Take({.Program = "ifrecord", .Settings = {{"CODEC_RATE", "0"}}});
    e2e::Run replay = Replaying("ifrecord", traced.Trace, traced.Data, {}, o.Planted);
    replay.Traced = true;
    replay.Environment = {{"VKTRACE_JOURNAL", o.Journal}};
    const Outcome replayed = RunProgram(replay);
    ExpectCleanEnd(replayed);
    EXPECT_EQ(replayed.Lines, traced.Run.Lines);
    EXPECT_TRUE(ReadFile(replayed.Folder / "IF.pcm") == traced.Recording);
    const std::string part = std::string(o.Journal).ends_with(".data")
                                 ? "the data file of VKSIM_REPLAY's trace"
                                 : "VKSIM_REPLAY's trace, which the simulated library replays";
    const std::string refused = "tracing vkq210api.dll: VKTRACE_JOURNAL=" + std::string(o.Journal) + " is " + part +
                                "; the trace goes to standard error\n";
    ASSERT_EQ(replayed.Errors.substr(0, refused.size()), refused);
    EXPECT_EQ(TraceByThread(ParseTrace(replayed.Errors.substr(refused.size()))).Program,
              TraceByThread(ParseTrace(traced.Trace)).Program);
    EXPECT_TRUE(ReadFile(replayed.Folder / "replayed.txt") == traced.Trace) << "the trace was written to";
    EXPECT_TRUE(ReadFile(replayed.Folder / "replayed.txt.data") == traced.Data) << "the data file was written to";
}

INSTANTIATE_TEST_SUITE_P(Names, TracedIntoItsReplay, ::testing::ValuesIn(kOnTheTrace),
                         [](const auto& param) { return std::string(param.param.Name); });

// A data file cut short while the stream is replayed: the read that comes
// short hands out nothing, said once, and every call fails from there (the
// program gives up after its patience).
TEST(Replay, ADataFileCutShortDuringTheStreamEndsTheReplayThere) {
    const Taken traced = Take({.Program = "ifrecord"});
    fs::path folder;
    e2e::Run replay =
        Replaying("ifrecord", traced.Trace, traced.Data, {}, [&folder](const fs::path& where) { folder = where; });
    replay.Interrupts = {{.AfterLine = "Codec streaming properly started!", .Signal = 0,
                          .Action = [&folder] { fs::resize_file(folder / "replayed.txt.data", 0); }}};
    const Outcome replayed = RunProgram(replay);
    ExpectCleanEnd(replayed);
    const std::string start = "simulated vkq210api.dll: VKSIM_REPLAY=replayed.txt: line ";
    const std::string end = ": the data file replayed.txt.data gave 0 of the 4096 bytes that the trace hands out "
                            "here; every call fails from here\n";
    EXPECT_EQ(replayed.Errors.rfind(start, 0), 0u) << replayed.Errors;
    ASSERT_GE(replayed.Errors.size(), end.size());
    EXPECT_EQ(replayed.Errors.substr(replayed.Errors.size() - end.size()), end) << replayed.Errors;
    EXPECT_EQ(CallsNamed(replayed.Calls, "@Departure").size(), 1u);
    EXPECT_LT(ReadFile(replayed.Folder / "IF.pcm").size(), traced.Recording.size());
    EXPECT_TRUE(std::any_of(replayed.Lines.begin(), replayed.Lines.end(), [](const std::string& line) {
        return line.rfind("The output file has not grown beyond", 0) == 0;
    })) << replayed.Output;
}

}  // namespace
}  // namespace e2e
