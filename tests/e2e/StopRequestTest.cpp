// Ctrl-C and SIGTERM: the program stops at its next check, releases the
// receiver in order and ends with 0; a second request ends it at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>

#include "Expectations.h"
#include "Harness.h"

namespace e2e {
namespace {

using std::chrono::milliseconds;

// The lines from the first one that begins with `start` on.
std::vector<std::string> LinesFrom(const Outcome& outcome, const std::string& start) {
    const auto first = std::find_if(outcome.Lines.begin(), outcome.Lines.end(),
                                    [&](const std::string& line) { return line.rfind(start, 0) == 0; });
    return {first, outcome.Lines.end()};
}

using StopRequest = StopSignalTest;

TEST_P(StopRequest, TableSweepStopsTheScanAndClosesTheReceiver) {
    const Outcome outcome = RunProgram({.Program = "tablesweep",
                                        .Settings = {{"SCAN_SLOT_US", "5000"}},
                                        .Interrupts = {{"Freq: ", GetParam(), milliseconds(300)}}});

    ExpectOrderlyEnd(outcome);
    ASSERT_EQ(outcome.InterruptedAt.size(), 1u);
    EXPECT_LT(StopTime(outcome), kStopBound);
    const std::vector<std::string> levels = LinesFrom(outcome, "Freq: ");
    ASSERT_GE(levels.size(), 4u) << "some levels, the stop line, and the teardown";
    const std::size_t printed = levels.size() - 3;
    EXPECT_LT(printed, 1001u);
    EXPECT_EQ(levels[printed], "Stop requested; the block scan ends before " +
                                   std::to_string(600000 + 200 * printed) + " Hz");
    EXPECT_EQ(levels[printed + 1], "Block scanning is stopped");
    EXPECT_EQ(levels[printed + 2], "The device is closed properly");
    EXPECT_EQ(NamesFrom(outcome.Calls, "CodecStart"),
              (std::vector<std::string>{"CodecStart", "BlockScan", "StopBlockScan", "CodecStop",
                                        "CloseRadioDevice"}));
}

TEST_P(StopRequest, StepSweepStopsBetweenTwoStepsAndClosesTheReceiver) {
    const Outcome outcome = RunProgram({.Program = "stepsweep",
                                        .Settings = {{"TUNE_US", "2000"}},
                                        .Interrupts = {{"88000000 - ", GetParam(), milliseconds(300)}}});

    ExpectOrderlyEnd(outcome);
    ASSERT_EQ(outcome.InterruptedAt.size(), 1u);
    EXPECT_LT(StopTime(outcome), kStopBound);
    const std::vector<std::string> readings = LinesFrom(outcome, "88000000 - ");
    ASSERT_GE(readings.size(), 3u) << "some readings, the stop line, and the teardown";
    const std::size_t printed = readings.size() - 2;
    EXPECT_LT(printed, 1001u);
    EXPECT_EQ(readings[printed], "Stop requested; the pipelined scan ends before " +
                                     std::to_string(88000000 + 20000 * printed) + " Hz");
    EXPECT_EQ(readings[printed + 1], "The device is closed properly");
    // Each step printed is one hand-over and one read; nothing after the stop
    // but the frame's teardown.
    EXPECT_EQ(CallsNamed(outcome.Calls, "GetSSPipelined").size(), printed);
    EXPECT_EQ(CallsNamed(outcome.Calls, "SetFreqPipelined").size(), printed + 1);
    const std::vector<std::string> names = Names(outcome.Calls);
    ASSERT_GE(names.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(names.end() - 3, names.end()),
              (std::vector<std::string>{"GetSSPipelined", "CodecStop", "CloseRadioDevice"}));
}

INSTANTIATE_TEST_SUITE_P(Signals, StopRequest, ::testing::Values(SIGINT, SIGTERM, SIGHUP), SignalName);

// A stop requested while the receiver is still being opened: the frame
// looks once more before the work, which then never begins; the teardown
// follows as usual and an earlier recording is left alone.
struct EarlyStopCase {
    std::string Program;
    std::vector<std::string> Lines;
    std::vector<std::string> Calls;
};

std::ostream& operator<<(std::ostream& out, const EarlyStopCase& c) { return out << c.Program; }

class StopBeforeTheWork : public ::testing::TestWithParam<EarlyStopCase> {};

const std::string kEarlyStop = "Stop requested; the run ends before its work begins";
const std::vector<std::string> kOpenAndSetUp = {"OpenRadioDevice", "GetInfo", "SetPower", "SetAtten",
                                                "SetAGC"};

TEST_P(StopBeforeTheWork, SkipsTheWorkAndTearsDownAsUsual) {
    const EarlyStopCase& c = GetParam();
    const std::string earlier = "an earlier recording\n";
    const Outcome outcome = RunProgram(
        {.Program = c.Program,
         .Settings = {{"OPEN_MS", "3000"}},
         .Interrupts = {{"@Load", SIGINT, milliseconds(300), true}},
         .Prepare = [&](const std::filesystem::path& folder) {
             std::ofstream(folder / "IF.pcm", std::ios::binary) << earlier;
         }});

    ExpectOrderlyEnd(outcome);
    ASSERT_EQ(outcome.InterruptedAt.size(), 1u);
    EXPECT_EQ(outcome.Lines, c.Lines);
    EXPECT_EQ(Names(outcome.Calls, true), c.Calls);
    EXPECT_EQ(ReadFile(outcome.Folder / "IF.pcm"), earlier);
}

const EarlyStopCase kEarlyStopCases[] = {
    {"tablesweep", Concat({kUsbDetected, kSetUpDone, {kEarlyStop}, kClosed}),
     Concat({{"@Load"}, kOpenAndSetUp, {"CodecStart", "@CodecDelivered", "CodecStop", "CloseRadioDevice", "@Unload"}})},
    {"stepsweep", Concat({kUsbDetected, kSetUpDone, {kEarlyStop}, kClosed}),
     Concat({{"@Load"}, kOpenAndSetUp, {"CodecStart", "@CodecDelivered", "CodecStop", "CloseRadioDevice", "@Unload"}})},
    {"ifrecord", Concat({kSetUpDone, {kEarlyStop}, kClosed}),
     Concat({{"@Load"}, kOpenAndSetUp, {"CloseRadioDevice", "@Unload"}})},
};

INSTANTIATE_TEST_SUITE_P(Programs, StopBeforeTheWork, ::testing::ValuesIn(kEarlyStopCases),
                         [](const auto& test) { return test.param.Program; });

// A FIFO that no one reads, where a program or its library opens a file:
// IF.pcm, the simulated library's journal, the tracer's. An open that waited
// for a reader would wait for ever, and a stop request would not end it:
// nothing waits, and the run ends by itself, or at the stop request, as
// usual, with one line that says why.
const std::string kWineOpensFifosItself =
    "Windows has no FIFOs; Wine opens a POSIX one for appending as its own reader as well, so the "
    "open never waits, and a write waits once the FIFO's buffer is full";

struct UnreadFifoCase {
    std::string Name;
    std::string Program;
    std::string Fifo;  // in the run folder
    std::vector<std::pair<std::string, std::string>> Settings;
    bool Traced = false;
    std::vector<std::pair<std::string, std::string>> Environment;
    std::string FirstError;  // the first line on standard error; "" for none
    std::string LastLine;
    // Why a Windows build under Wine can't show the case; empty when it can.
    std::string NotOnWindows = "";
};

std::ostream& operator<<(std::ostream& out, const UnreadFifoCase& c) { return out << c.Name; }

class UnreadFifo : public ::testing::TestWithParam<UnreadFifoCase> {};

TEST_P(UnreadFifo, WaitsForNoReaderAndTheRunEndsAsUsual) {
    const UnreadFifoCase& c = GetParam();
    if (RunsOnWindows() && !c.NotOnWindows.empty()) GTEST_SKIP() << c.NotOnWindows;
    const Outcome outcome = RunProgram(
        {.Program = c.Program,
         .Settings = c.Settings,
         .Timeout = std::chrono::seconds(30),
         .Interrupts = {{"", SIGINT, milliseconds(1500)}},
         .Prepare = [&](const std::filesystem::path& folder) {
             ASSERT_EQ(mkfifo((folder / c.Fifo).c_str(), 0644), 0);
         },
         .Traced = c.Traced,
         .Environment = c.Environment});

    EXPECT_FALSE(outcome.TimedOut) << "the run waited for a reader";
    EXPECT_EQ(outcome.ExitCode, 0);
    ASSERT_FALSE(outcome.Lines.empty());
    EXPECT_EQ(outcome.Lines.back(), c.LastLine);
    if (!outcome.InterruptedAt.empty()) {
        EXPECT_LT(StopTime(outcome), kStopBound);
    }
    const std::string firstError = outcome.Errors.substr(0, outcome.Errors.find('\n'));
    EXPECT_EQ(firstError, c.FirstError);
}

const UnreadFifoCase kUnreadFifoCases[] = {
    {.Name = "RecordingFile",
     .Program = "ifrecord",
     .Fifo = "IF.pcm",
     .LastLine = "The device is closed properly"},
    {.Name = "SimulatedLibrarysJournal",
     .Program = "tablesweep",
     .Fifo = "journal.fifo",
     .Settings = {{"JOURNAL", "journal.fifo"}},
     .FirstError = "simulated vkq210api.dll: VKSIM_JOURNAL=journal.fifo: expected a FIFO that is being "
                   "read, or the name of a file that can be created",
     .LastLine = "No VK-Q210 device could be opened !",
     .NotOnWindows = kWineOpensFifosItself},
    {.Name = "TracersJournal",
     .Program = "stepsweep",
     .Fifo = "trace.fifo",
     .Traced = true,
     .Environment = {{"VKTRACE_JOURNAL", "trace.fifo"}},
     .FirstError = "tracing vkq250api.dll: VKTRACE_JOURNAL=trace.fifo is a FIFO that no one reads; the trace goes to "
                   "standard error",
     .LastLine = "The device is closed properly",
     .NotOnWindows = kWineOpensFifosItself},
    {.Name = "ReplayedTrace",
     .Program = "tablesweep",
     .Fifo = "trace.fifo",
     .Settings = {{"REPLAY", "trace.fifo"}},
     .FirstError = "simulated vkq210api.dll: VKSIM_REPLAY=trace.fifo: the trace is empty",
     .LastLine = "No VK-Q210 device could be opened !"},
};

INSTANTIATE_TEST_SUITE_P(Files, UnreadFifo, ::testing::ValuesIn(kUnreadFifoCases),
                         [](const auto& test) { return test.param.Name; });

TEST(SecondStopRequest, EndsTheProcessAtOnceDuringTheTeardown) {
    const Outcome outcome = RunProgram(
        {.Program = "tablesweep",
         .Settings = {{"SCAN_SLOT_US", "5000"}, {"CLOSE_MS", "5000"}},
         .Interrupts = {{"Freq: ", SIGINT, milliseconds(100)},
                        {"Block scanning is stopped", SIGINT, milliseconds(200)}}});

    ASSERT_EQ(outcome.InterruptedAt.size(), 2u);
    EXPECT_FALSE(outcome.TimedOut);
    // The default action: death by SIGINT, or on Windows the end of the
    // process by the console's default handler.
    if (!RunsOnWindows()) {
        EXPECT_EQ(outcome.ExitCode, 128 + SIGINT);
    }
    EXPECT_LT(StopTime(outcome), kStopBound);
    EXPECT_EQ(outcome.Lines.back(), "Block scanning is stopped");
}

}  // namespace
}  // namespace e2e
