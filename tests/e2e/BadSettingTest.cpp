// A setting the simulated receiver does not understand stops it loudly: one
// line on standard error, one in the journal, and a receiver that won't open,
// so that each program ends early with its line and touches nothing else.
#include <gtest/gtest.h>

#include <fstream>

#include "Expectations.h"
#include "Harness.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

const std::string kEarlierRecording = "an earlier recording\n";

std::string NotOpened(const std::string& program) {
    return std::string("No ") + (program == "stepsweep" ? "VK-Q250" : "VK-Q210") +
           " device could be opened !";
}

struct Case {
    std::string Name;
    std::string Program;
    std::string Setting;  // without VKSIM_
    std::string Value;
    std::string Expected;  // what the line says it accepts
    std::string Shown = "";  // the value as the line shows it, when not as it is
};

std::ostream& operator<<(std::ostream& out, const Case& c) { return out << c.Name; }

class BadSetting : public ::testing::TestWithParam<Case> {};

TEST_P(BadSetting, KeepsTheReceiverClosedAndSaysWhy) {
    const Case& c = GetParam();
    const Outcome outcome = RunProgram(
        {.Program = c.Program,
         .Settings = {{c.Setting, c.Value}},
         .Prepare = [](const fs::path& folder) {
             std::ofstream(folder / "IF.pcm", std::ios::binary) << kEarlierRecording;
         }});

    const std::string refusal = "VKSIM_" + c.Setting + "=" + (c.Shown.empty() ? c.Value : c.Shown) +
                                ": expected " + c.Expected;
    EXPECT_FALSE(outcome.TimedOut);
    EXPECT_EQ(outcome.ExitCode, 0);
    EXPECT_EQ(outcome.Errors, "simulated " + LibraryFileOf(c.Program) + ": " + refusal + "\n");
    EXPECT_EQ(outcome.Lines, std::vector<std::string>{NotOpened(c.Program)});
    EXPECT_EQ(ReadFile(outcome.Folder / "journal.txt"),
              "@Load\n@BadSetting " + refusal + "\nOpenRadioDevice 0 -> 0\n@Unload\n");
    EXPECT_EQ(ReadFile(outcome.Folder / "IF.pcm"), kEarlierRecording);
}

const Case kCases[] = {
    {"UnknownWord", "tablesweep", "SCAN_ORDER", "backwards", "forward or reverse"},
    {"MisspeltName", "tablesweep", "RESULT_BlockScn", "0",
     "the name of a known setting, such as VKSIM_RESULT_BlockScan"},
    {"LevelAbove255", "tablesweep", "SCAN_LEVELS", "0:256",
     "slot:level,... with each slot from 0 to 1000 and each level from 0 to 255"},
    {"NegativeDuration", "stepsweep", "TUNE_US", "-1", "microseconds from 0 to 100000"},
    {"CallZero", "stepsweep", "SETFREQ_FAIL_CALLS", "0",
     "call or first-last,... with each call from 1 to 4294967295"},
    {"FrequencyOutsideTheBand", "stepsweep", "GETSS_FAIL_FREQS", "88.02e6",
     "Hz,... with each Hz from 88000000 to 108000000"},
    {"TrailingCharacters", "ifrecord", "CODEC_LIMIT", "1e6",
     "bytes from 0 to 18446744073709551615"},
    {"NameInTheWrongCase", "ifrecord", "RESULT_openradiodevice", "0",
     "the name of a known setting, such as VKSIM_RESULT_OpenRadioDevice"},
    {"DurationOver32Bits", "ifrecord", "CLOSE_MS", "4294967296", "milliseconds from 0 to 30000"},
    // Shown on one line, as text: what would move the cursor, colour the
    // terminal or split the line is escaped.
    {"ControlCharactersEscaped", "tablesweep", "SCAN_ORDER", "forward\nx\t\x1b[31m\\\x7f",
     "forward or reverse", "forward\\nx\\t\\x1b[31m\\\\\\x7f"},
    {"RepeatedKey", "tablesweep", "SCAN_LEVELS", "0:1,0:200", "each slot once"},
    {"PausesOverAMinuteInAll", "ifrecord", "CODEC_PAUSE", "0:9500,1:9500,2:9500,3:9500,4:9500,5:9500,6:3001",
     "at most 60000 milliseconds in all"},
    // 10 characters of 3 bytes each: the record's 29 bytes can't hold them.
    {"IdTextOver29Bytes", "ifrecord", "IDTEXT", "日本日本日本日本日本",
     "at most 29 bytes, the size of the IdText field"},
};

INSTANTIATE_TEST_SUITE_P(Cases, BadSetting, ::testing::ValuesIn(kCases),
                         [](const auto& test) { return test.param.Name; });

class UncreatableJournal : public ::testing::TestWithParam<std::string> {};

// The program runs in its own folder, where the journal's folder is missing.
TEST_P(UncreatableJournal, IsABadSettingToo) {
    const std::string program = GetParam();
    const std::string journal = "no-such-folder/journal.txt";
    const Outcome outcome = RunProgram(
        {.Program = program,
         .Settings = {{"JOURNAL", journal}},
         .Prepare = [](const fs::path& folder) {
             std::ofstream(folder / "IF.pcm", std::ios::binary) << kEarlierRecording;
         }});

    EXPECT_FALSE(outcome.TimedOut);
    EXPECT_EQ(outcome.ExitCode, 0);
    EXPECT_EQ(outcome.Errors, "simulated " + LibraryFileOf(program) + ": VKSIM_JOURNAL=" + journal +
                                  ": expected the name of a file that can be created\n");
    EXPECT_EQ(outcome.Lines, std::vector<std::string>{NotOpened(program)});
    EXPECT_FALSE(fs::exists(outcome.Folder / "no-such-folder"));
    EXPECT_EQ(ReadFile(outcome.Folder / "IF.pcm"), kEarlierRecording);
}

INSTANTIATE_TEST_SUITE_P(Programs, UncreatableJournal,
                         ::testing::Values("tablesweep", "stepsweep", "ifrecord"),
                         [](const auto& test) { return test.param; });

}  // namespace
}  // namespace e2e
