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

// A run that replays the trace, which stands in its folder as replayed.txt
// (and replayed.txt.data); relative, as the program runs in that folder.
Run Replaying(const std::string& program, const std::string& trace, const std::string& data,
              Settings more = {}) {
    Settings settings = {{"REPLAY", "replayed.txt"}};
    settings.insert(settings.end(), more.begin(), more.end());
    return {.Program = program,
            .Settings = settings,
            .Prepare = [trace, data](const fs::path& folder) {
                std::ofstream(folder / "replayed.txt", std::ios::binary) << trace;
                if (!data.empty()) std::ofstream(folder / "replayed.txt.data", std::ios::binary) << data;
            }};
}

// The calls as the simulated library journals them, the program's and the
// callbacks' apart.
ByThread JournaledCalls(const Journal& journal) { return SimulatorByThread(journal); }

// Each call's duration in trace order, the program's and the callbacks' reads apart.
std::vector<std::pair<std::string, double>> Durations(const std::vector<TraceLine>& trace) {
    std::vector<std::pair<std::string, double>> durations;
    for (const TraceLine& line : trace) {
        if (line.IsCall()) durations.emplace_back(line.Text, *line.Microseconds);
    }
    std::stable_partition(durations.begin(), durations.end(), [](const auto& call) {
        return call.first.find("| CodecRead ") == std::string::npos;
    });
    return durations;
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
    const auto before = Durations(answered);
    const auto after = Durations(second);
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        EXPECT_GE(after[i].second, before[i].second) << after[i].first << "\ntraced: " << before[i].first;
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
};

INSTANTIATE_TEST_SUITE_P(Scenarios, RoundTrip, ::testing::ValuesIn(kScenarios),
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
    EXPECT_TRUE(std::any_of(replayed.Lines.begin(), replayed.Lines.end(),
                            [&](const std::string& line) { return line.rfind(c.GivenUp, 0) == 0; }))
        << replayed.Output;
}

const CutShort kCutShort[] = {
    {"TableSweep", "tablesweep", {{"SCAN_SLOT_US", "0"}, {"SCAN_NEVER", "500"}}, "Freq: 699800",
     "StopBlockScan 7", "No level arrived for 700000 Hz"},
    {"IfRecord", "ifrecord", {{"CODEC_RATE", "0"}, {"CODEC_LIMIT", "300000"}},
     "Codec streaming properly started!", "CodecStop 7", "The output file has not grown beyond"},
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
};

std::ostream& operator<<(std::ostream& out, const Unreadable& u) { return out << u.Name; }

class UnreadableTrace : public ::testing::TestWithParam<Unreadable> {};

TEST_P(UnreadableTrace, IsRefusedBeforeTheFirstAnswerWithItsLine) {
    const Unreadable& u = GetParam();
    const Taken traced = Take({.Program = u.Traced, .Settings = {{"CODEC_RATE", "0"}, {"TUNE_US", "0"}}});
    std::string trace = traced.Trace;
    std::string data = traced.Data;
    const std::string refusal = u.Spoil(trace, data);
    const Outcome replayed = RunProgram(Replaying(u.Program, trace, data, u.More));
    ExpectCleanEnd(replayed);
    const std::string model = std::string(u.Program) == "stepsweep" ? "VK-Q250" : "VK-Q210";
    EXPECT_EQ(replayed.Lines, std::vector<std::string>{"No " + model + " device could be opened !"});
    ExpectOneLine(replayed, LibraryFileOf(u.Program), "VKSIM_" + refusal, "@BadSetting");
    EXPECT_EQ(Rendered(replayed.Calls), std::vector<std::string>{"OpenRadioDevice 0 -> 0"});
}

std::string LinesIn(const std::string& text) { return std::to_string(std::count(text.begin(), text.end(), '\n')); }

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
    {"ACutLastLine", "ifrecord",
     [](std::string& trace, std::string&) {
         trace.pop_back();
         return "REPLAY=replayed.txt: line " + std::to_string(std::stoul(LinesIn(trace)) + 1) +
                ": the last line is cut short";
     }},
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

}  // namespace
}  // namespace e2e
