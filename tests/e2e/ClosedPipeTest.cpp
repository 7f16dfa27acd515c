// A reader that goes away after the first lines (`program | head`): the run
// goes on to its normal end, releases everything in order, exits with 0 and
// keeps the whole recording.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "Expectations.h"
#include "Harness.h"

namespace e2e {
namespace {

struct ClosedPipeCase {
    std::string Program;
    std::size_t LinesRead;
    // The journal's entries of these names, in order: the work to its end,
    // then the teardown.
    std::vector<std::string> Order;
    // An entry that shows the work done, and how often it comes.
    std::string Done;
    std::size_t DoneCount;
};

std::ostream& operator<<(std::ostream& out, const ClosedPipeCase& c) { return out << c.Program; }

class ClosedPipe : public ::testing::TestWithParam<ClosedPipeCase> {};

TEST_P(ClosedPipe, TheRunGoesOnToItsNormalEnd) {
    const ClosedPipeCase& c = GetParam();
    const Outcome outcome =
        RunProgram({.Program = c.Program, .ThroughPipe = true, .CloseAfterLines = c.LinesRead});

    EXPECT_FALSE(outcome.TimedOut);
    EXPECT_EQ(outcome.ExitCode, 0);
    EXPECT_EQ(outcome.Errors, "");
    EXPECT_GE(outcome.Lines.size(), c.LinesRead);

    const std::set<std::string> named(c.Order.begin(), c.Order.end());
    std::vector<std::string> order;
    for (const std::string& name : Names(outcome.Calls, true)) {
        if (named.count(name) != 0) order.push_back(name);
    }
    EXPECT_EQ(order, c.Order);
    ASSERT_FALSE(outcome.Calls.empty());
    EXPECT_EQ(outcome.Calls.back().Name, "@Unload");
    EXPECT_EQ(CallsNamed(outcome.Calls, c.Done).size(), c.DoneCount);

    if (c.Program != "ifrecord") return;
    const Journal delivered = CallsNamed(outcome.Calls, "@CodecDelivered");
    ASSERT_EQ(delivered.size(), 1u);
    ASSERT_EQ(delivered[0].Arguments.size(), 2u);
    const std::string bytes = ReadFile(outcome.Folder / "IF.pcm");
    EXPECT_GE(bytes.size(), 1280000u);
    EXPECT_EQ(std::to_string(bytes.size()), delivered[0].Arguments[0]);
    EXPECT_EQ(ChecksumOf(bytes), delivered[0].Arguments[1]);
}

// At the simulator's own pace: a scan of about a second, a pipelined scan of
// about half a second, a recording of two and a half seconds, so that the
// reader is gone long before the work ends.
const ClosedPipeCase kClosedPipeCases[] = {
    {"tablesweep", 2,
     {"BlockScan", "@LastLevelWritten", "StopBlockScan", "CodecStop", "CloseRadioDevice", "@Unload"},
     "@LastLevelWritten", 1},
    {"stepsweep", 2, {"CodecStart", "CodecStop", "CloseRadioDevice", "@Unload"}, "GetSSPipelined", 1001},
    {"ifrecord", 1, {"CodecStart", "@CodecDelivered", "CodecStop", "CloseRadioDevice", "@Unload"},
     "@CodecDelivered", 1},
};

INSTANTIATE_TEST_SUITE_P(Programs, ClosedPipe, ::testing::ValuesIn(kClosedPipeCases),
                         [](const auto& test) { return test.param.Program; });

}  // namespace
}  // namespace e2e
