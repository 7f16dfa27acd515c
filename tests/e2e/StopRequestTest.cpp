// Ctrl-C and SIGTERM: the program stops at its next check, releases the
// receiver in order and ends with 0; a second request ends it at once.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "Expectations.h"
#include "Harness.h"

namespace e2e {
namespace {

using std::chrono::milliseconds;

// Time from the last interrupt to the end of the process. The programs stop
// within one check (10 ms at most); the rest is the library's and the
// platform's, generously bounded for loaded machines and Wine.
milliseconds StopTime(const Outcome& outcome) {
    return outcome.Elapsed - outcome.InterruptedAt.back();
}
constexpr milliseconds kStopBound{1000};

// The lines up to the first one that begins with `start`.
std::vector<std::string> LinesBefore(const Outcome& outcome, const std::string& start) {
    std::vector<std::string> lines;
    for (const std::string& line : outcome.Lines) {
        if (line.rfind(start, 0) == 0) break;
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> LinesFrom(const Outcome& outcome, const std::string& start) {
    const std::vector<std::string> before = LinesBefore(outcome, start);
    return {outcome.Lines.begin() + static_cast<std::ptrdiff_t>(before.size()), outcome.Lines.end()};
}

class StopRequest : public ::testing::TestWithParam<int> {};

TEST_P(StopRequest, TableSweepStopsTheScanAndClosesTheReceiver) {
    // Wine turns SIGINT into the console's Ctrl-C event; SIGTERM it turns
    // into no Windows event, it just ends the process.
    if (RunsOnWindows() && GetParam() != SIGINT) GTEST_SKIP() << "no such request on Windows";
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
    if (RunsOnWindows() && GetParam() != SIGINT) GTEST_SKIP() << "no such request on Windows";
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

INSTANTIATE_TEST_SUITE_P(Signals, StopRequest, ::testing::Values(SIGINT, SIGTERM),
                         [](const auto& test) { return test.param == SIGINT ? "SIGINT" : "SIGTERM"; });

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
