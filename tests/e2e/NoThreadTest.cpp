// A thread that the system can't give: the simulated library answers the
// call that needed it with its failure result (a replay departs there), the
// tracer traces on without its scan watch and says so once, and every run
// goes on to its teardown.
// The threads are kept from starting by a limit on the address space that
// leaves room for none, or for one (Run::ThreadRoom).
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "Expectations.h"
#include "Harness.h"
#include "TraceLines.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// Why a run can't be kept from starting threads here; empty where it can.
std::string WhyNoLimitHolds() {
    if (kSanitized) return "a sanitized build can't run under a limit on its address space";
    if (RunsOnWindows()) {
        return "Wine reserves some 3 GB of address space for itself at the start, and a Windows thread's "
               "stack is 2 MB: a limit that leaves no room for one keeps Wine from starting, within a few "
               "megabytes of one that lets every thread start";
    }
    return "";
}

const std::vector<std::string> kOpenAndSetUp = {"OpenRadioDevice 0 -> 7", "GetInfo 7 ptr 42 -> 1",
                                                "SetPower 7 1 -> 1", "SetAtten 7 0 -> 1", "SetAGC 7 3 -> 1"};
const std::string kBlockScan = "BlockScan 7 ptr 1001 256 1000000 0 0";

struct NoThreadCase {
    std::string Name;
    std::string Program;
    std::vector<std::string> Lines;
    std::vector<std::string> Calls;  // as journaled
};

std::ostream& operator<<(std::ostream& out, const NoThreadCase& c) { return out << c.Name; }

class NoThread : public ::testing::TestWithParam<NoThreadCase> {};

TEST_P(NoThread, TheCallThatNeedsOneFailsAndTheRunEndsInOrder) {
    if (const std::string why = WhyNoLimitHolds(); !why.empty()) GTEST_SKIP() << why;
    const NoThreadCase& c = GetParam();
    const Outcome outcome = RunProgram({.Program = c.Program, .ThreadRoom = 0});

    ExpectOrderlyEnd(outcome);
    EXPECT_EQ(outcome.Lines, c.Lines);
    EXPECT_EQ(Rendered(outcome.Calls), c.Calls);
    EXPECT_EQ(outcome.Calls.back().Name, "@Unload");
}

const NoThreadCase kNoThreadCases[] = {
    {"TableSweepsScan", "tablesweep",
     Concat({kUsbDetected, kSetUpDone, {"The block scanning failed to start"}, kClosed}),
     Concat({kOpenAndSetUp,
             {"CodecStart 7 null null -> 1", kBlockScan + " -> 0", "CodecStop 7 -> 1", "CloseRadioDevice 7 -> 1"}})},
    {"IfRecordsStream", "ifrecord", Concat({kSetUpDone, {"Codec streaming couldn't be started!"}, kClosed}),
     Concat({kOpenAndSetUp, {"CodecStart 7 ptr ptr -> 0", "CloseRadioDevice 7 -> 1"}})},
};

INSTANTIATE_TEST_SUITE_P(Programs, NoThread, ::testing::ValuesIn(kNoThreadCases),
                         [](const auto& test) { return test.param.Name; });

// A replay of a run that had its threads, without room for one: the call
// whose scan or stream needs it fails, as the model's does, and the replay
// departs there, on standard error and in the journal; from there every
// call fails, as after any departure.
struct ReplayNoThreadCase {
    std::string Name;
    std::string Program;
    std::string Call;  // the traced call whose thread can't start
    std::string Why;
    std::string Line;  // the program's line for the failed call
};

std::ostream& operator<<(std::ostream& out, const ReplayNoThreadCase& c) { return out << c.Name; }

class ReplayNoThread : public ::testing::TestWithParam<ReplayNoThreadCase> {};

TEST_P(ReplayNoThread, TheCallThatNeedsOneFailsAndTheReplayDepartsThere) {
    if (const std::string why = WhyNoLimitHolds(); !why.empty()) GTEST_SKIP() << why;
    const ReplayNoThreadCase& c = GetParam();
    const Outcome traced = RunProgram({.Program = c.Program, .Settings = {{"SCAN_SLOT_US", "100"}}, .Traced = true});
    ASSERT_EQ(traced.ExitCode, 0) << traced.Errors;
    const std::string data = ReadFile(traced.Folder / "trace.txt.data");
    const Outcome replayed = RunProgram({.Program = c.Program,
                                         .Settings = {{"REPLAY", "replayed.txt"}},
                                         .Prepare =
                                             [&](const fs::path& folder) {
                                                 std::ofstream(folder / "replayed.txt") << traced.Trace;
                                                 if (!data.empty()) std::ofstream(folder / "replayed.txt.data") << data;
                                             },
                                         .FolderSuffix = ".replayed",
                                         .ThreadRoom = 0});

    EXPECT_FALSE(replayed.TimedOut);
    EXPECT_EQ(replayed.ExitCode, 0);
    const auto at = traced.Trace.find("| " + c.Call + " ");
    ASSERT_NE(at, std::string::npos) << traced.Trace;
    const std::string line = std::to_string(1 + std::count(traced.Trace.begin(), traced.Trace.begin() + at, '\n'));
    const std::string departure =
        "VKSIM_REPLAY=replayed.txt: line " + line + ": " + c.Why + "; every call fails from here";
    EXPECT_EQ(replayed.Errors, "simulated " + LibraryFileOf(c.Program) + ": " + departure + "\n");
    EXPECT_NE(std::find(replayed.Lines.begin(), replayed.Lines.end(), c.Line), replayed.Lines.end())
        << replayed.Output;
    // The departure, then the call that needed the thread, failed.
    const std::vector<std::string> journal = Split(ReadFile(replayed.Folder / "journal.txt"), "\n");
    const auto said = std::find(journal.begin(), journal.end(), "@Departure " + departure);
    ASSERT_NE(said, journal.end());
    ASSERT_NE(said + 1, journal.end());
    EXPECT_EQ((said + 1)->rfind(c.Call + " ", 0), 0u) << *(said + 1);
    EXPECT_EQ(Split(*(said + 1), " -> ").back(), "0") << *(said + 1);
    EXPECT_TRUE(CallsNamed(replayed.Calls, "@CodecCallback").empty());
    EXPECT_EQ(replayed.Calls.back().Name, "@Unload");
}

const ReplayNoThreadCase kReplayNoThreadCases[] = {
    {"TableSweepsScan", "tablesweep", "BlockScan", "no thread could be started to replay the block scan",
     "The block scanning failed to start"},
    {"IfRecordsStream", "ifrecord", "CodecStart", "no thread could be started to replay the codec stream",
     "Codec streaming couldn't be started!"},
};

INSTANTIATE_TEST_SUITE_P(Programs, ReplayNoThread, ::testing::ValuesIn(kReplayNoThreadCases),
                         [](const auto& test) { return test.param.Name; });

// Room for the simulated library's scan thread, none for the tracer's watch:
// the scan runs whole, the trace has every call but no level, and says once,
// after the BlockScan, that the levels are not traced; so does standard
// error. A replay reads such a trace, and, having no levels to give, departs
// where the trace has the scan stopped.
TEST(NoThreadForTheScanWatch, TheTraceGoesOnWithoutTheLevelsAndSaysSoOnce) {
    if (const std::string why = WhyNoLimitHolds(); !why.empty()) GTEST_SKIP() << why;
    const Outcome direct = RunProgram({.Program = "tablesweep"});
    const Outcome traced = RunProgram({.Program = "tablesweep", .Traced = true, .FolderSuffix = ".traced",
                                       .ThreadRoom = 1});

    EXPECT_FALSE(traced.TimedOut);
    EXPECT_EQ(traced.ExitCode, 0);
    EXPECT_EQ(traced.Lines, direct.Lines);
    EXPECT_EQ(traced.Errors,
              "tracing vkq210api.dll: no thread could be started to watch the block scan's table; its levels are "
              "not traced\n");
    const std::vector<TraceLine> trace = ParseTrace(traced.Trace);
    EXPECT_EQ(JournalsOf(Where(trace, [](const TraceLine& line) { return line.IsCall(); })),
              Rendered(traced.Calls));
    const auto scan = std::find_if(trace.begin(), trace.end(),
                                   [](const TraceLine& line) { return line.Journal == kBlockScan + " -> 1"; });
    ASSERT_NE(scan, trace.end());
    ASSERT_NE(scan + 1, trace.end());
    EXPECT_EQ((scan + 1)->Journal, "@LevelsNotTraced no thread could be started to watch the table");
    EXPECT_EQ(Where(trace, [](const TraceLine& line) { return line.IsEvent(); }).size(), 3u)
        << "@Loaded, @LevelsNotTraced, @Unloaded";
    EXPECT_TRUE(Where(trace, [](const TraceLine& line) { return line.IsLevel(); }).empty());

    const Outcome replayed = RunProgram(
        {.Program = "tablesweep",
         .Settings = {{"REPLAY", "replayed.txt"}},
         .Prepare = [&](const fs::path& folder) { std::ofstream(folder / "replayed.txt") << traced.Trace; },
         .FolderSuffix = ".replayed"});
    EXPECT_EQ(replayed.ExitCode, 0);
    EXPECT_NE(replayed.Errors.find(": the trace has StopBlockScan 7 by now, the program called nothing;"),
              std::string::npos)
        << replayed.Errors;
    EXPECT_EQ(CallsNamed(replayed.Calls, "StopBlockScan").size(), 1u);
}

}  // namespace
}  // namespace e2e
