// The simulated library's end as the journal shows it: "@Unload" when the
// program unloads it, "@Exit" when the process ends with it loaded, so that
// a path of the frame that forgets to unload it shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

#include "Harness.h"

namespace e2e {
namespace {

struct End {
    const char* Name;
    const char* Program;
    std::string Library;
    std::vector<std::pair<std::string, std::string>> Settings;
    bool Traced;
    const char* Last;  // the journal's last line
};

std::ostream& operator<<(std::ostream& out, const End& e) { return out << e.Name; }

class LibraryEnd : public ::testing::TestWithParam<End> {};

TEST_P(LibraryEnd, IsJournaledAsAnUnloadOrAnExit) {
    const End& e = GetParam();
    const Outcome outcome = RunProgram({.Program = e.Program, .Library = e.Library, .Settings = e.Settings,
                                        .Traced = e.Traced});
    EXPECT_FALSE(outcome.TimedOut);
    EXPECT_EQ(outcome.ExitCode, 0);
    const std::vector<std::string> names = Names(outcome.Calls, true);
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), "@Load");
    EXPECT_EQ(names.back(), e.Last);
    EXPECT_EQ(std::count(names.begin(), names.end(), "@Unload") + std::count(names.begin(), names.end(), "@Exit"),
              1);
}

const End kEnds[] = {
    // The presence check fails: the frame unloads the library before it ends.
    {"TableSweepWithoutBlockScan", "tablesweep", "no-blockscan", {}, false, "@Unload"},
    {"StepSweepWithoutGetSSPipelined", "stepsweep", "no-getsspipelined", {}, false, "@Unload"},
    {"IfRecordWithoutCodecRead", "ifrecord", "no-codecread", {}, false, "@Unload"},
    {"OpenFails", "tablesweep", kDefaultLibrary, {{"RESULT_OpenRadioDevice", "0"}}, false, "@Unload"},
    {"AWholeRun", "tablesweep", kDefaultLibrary, {{"SCAN_SLOT_US", "0"}}, false, "@Unload"},
    // The tracer keeps the maker's library loaded until the process ends.
    {"UnderTheTracer", "tablesweep", kDefaultLibrary, {{"SCAN_SLOT_US", "0"}}, true, "@Exit"},
};

INSTANTIATE_TEST_SUITE_P(Runs, LibraryEnd, ::testing::ValuesIn(kEnds),
                         [](const auto& param) { return std::string(param.param.Name); });

}  // namespace
}  // namespace e2e
