// Every line reaches standard output whole, in one write, also into a pipe:
// a reader of the pipe never gets a piece of a line. A write of a line is
// atomic in a pipe, so a run whose lines each go out in one write can only be
// read in whole lines, however slow the reader; a line written in pieces is
// caught in the middle once the lines are paced apart by the library, and a
// line longer than the output buffer, which goes out in pieces, once the
// program writes at full speed: a read then ends wherever the last write did.
#include <gtest/gtest.h>

#include "Expectations.h"
#include "Harness.h"

namespace e2e {
namespace {

struct Case {
    std::string Name;
    std::string Program;
    std::vector<std::pair<std::string, std::string>> Scenario;
    std::string Library = kDefaultLibrary;
};

std::ostream& operator<<(std::ostream& out, const Case& c) { return out << c.Name; }

// The same value at every frequency stepsweep reads, as VKSIM_READING_ takes it.
std::string AtEveryStep(const std::string& value) {
    std::string list;
    for (std::size_t step = 0; step <= stepsweep::kLoopSteps; ++step) {
        list += (step == 0 ? "" : ",") + std::to_string(stepsweep::FrequencyOf(step)) + ":" + value;
    }
    return list;
}

class WholeLinesTest : public ::testing::TestWithParam<Case> {};

TEST_P(WholeLinesTest, EachReadFromThePipeEndsWithALineEnd) {
    const Case& c = GetParam();
    const Outcome outcome = RunProgram(
        {.Program = c.Program, .Library = c.Library, .Settings = c.Scenario, .ThroughPipe = true});
    ExpectOrderlyEnd(outcome);
    ASSERT_FALSE(outcome.Chunks.empty());

    // The platform's line end, and no other.
    const std::string lineEnd = RunsOnWindows() ? "\r\n" : "\n";
    std::size_t inPieces = 0;
    std::string firstPiece;
    for (const auto& [at, chunk] : outcome.Chunks) {
        const bool whole = chunk.size() >= lineEnd.size() &&
                           chunk.compare(chunk.size() - lineEnd.size(), lineEnd.size(), lineEnd) == 0;
        if (!whole && inPieces++ == 0) firstPiece = chunk;
    }
    EXPECT_EQ(inPieces, 0u) << "of " << outcome.Chunks.size() << " reads, the first piece: \"" << firstPiece
                            << "\"";
    std::string read;
    for (const auto& [at, chunk] : outcome.Chunks) read += chunk;
    std::size_t lineEnds = 0;
    for (std::size_t at = read.find(lineEnd); at != std::string::npos; at = read.find(lineEnd, at + 1)) {
        ++lineEnds;
    }
    EXPECT_EQ(lineEnds, static_cast<std::size_t>(std::count(read.begin(), read.end(), '\n')));
    EXPECT_EQ(lineEnds, outcome.Lines.size());
}

// Paced so that a line written in pieces shows, and short enough for Wine:
// every kind of line the programs write (formatted, plain, the frame's); and
// unpaced, a reading of 72 bytes or more at every step (a buffer of 64 bytes
// would split each).
INSTANTIATE_TEST_SUITE_P(
    Programs, WholeLinesTest,
    ::testing::Values(Case{"stepsweep", "stepsweep", {{"TUNE_US", "1000"}}},
                      Case{"tablesweep", "tablesweep", {{"SCAN_SLOT_US", "2000"}}},
                      Case{"ifrecord", "ifrecord", {{"CODEC_RATE", "0"}}},
                      Case{"library_not_found", "tablesweep", {}, ""},
                      Case{"long_lines",
                           "stepsweep",
                           {{"TUNE_US", "0"},
                            {"READING_SS", AtEveryStep("-2147483648")},
                            {"READING_AGC", AtEveryStep("-2147483648")},
                            {"READING_RSSI", AtEveryStep("-2147483648")}}}),
    [](const ::testing::TestParamInfo<Case>& run) { return run.param.Name; });

}  // namespace
}  // namespace e2e
