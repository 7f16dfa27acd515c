// The block scan journals when it wrote its last level, on the steady clock,
// so that the benchmark can tell how soon tablesweep ends after it.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "Expectations.h"
#include "Harness.h"

namespace e2e {
namespace {

TEST(ScanTimestamp, LastLevelIsJournaledOnTheSteadyClockAfterTheWholeScan) {
    // A Windows build's steady clock, under Wine, is not this process's.
    if (RunsOnWindows()) GTEST_SKIP() << "the bench compares clocks on Linux only";
    const auto before = std::chrono::steady_clock::now();
    const Outcome outcome = RunProgram({.Program = "tablesweep"});
    const auto after = std::chrono::steady_clock::now();

    ExpectOrderlyEnd(outcome);
    const Journal events = CallsNamed(outcome.Calls, "@LastLevelWritten");
    ASSERT_EQ(events.size(), 1u);
    ASSERT_EQ(events[0].Arguments.size(), 1u);
    const std::chrono::steady_clock::time_point lastLevel(
        std::chrono::nanoseconds(std::stoll(events[0].Arguments[0])));
    // 1001 slots of a millisecond each come before the last level.
    EXPECT_GE(lastLevel - before, std::chrono::milliseconds(1001));
    EXPECT_LE(lastLevel, after);
}

}  // namespace
}  // namespace e2e
