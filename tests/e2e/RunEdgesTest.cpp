// How a program is started and kept: with arguments, without a standard
// stream, under nohup, suspended for a while. Each run does its whole work.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "Expectations.h"
#include "Harness.h"
#include "ReceiverApi.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

const std::string kStarted = "Codec streaming properly started!";
const std::string kEarlier = "an earlier recording\n";

void PlantEarlierRecording(const fs::path& folder) {
    std::ofstream(folder / "IF.pcm", std::ios::binary) << kEarlier;
}

// Each line of the journal is one of its own: an event or an entry point's call.
void ExpectOnlyJournalLines(const Journal& journal) {
#define RADIO_NAME(name) #name,
    const std::set<std::string> names = {RADIO_ENTRY_POINTS(RADIO_NAME)};
#undef RADIO_NAME
    ASSERT_FALSE(journal.empty());
    for (const JournalEntry& entry : journal) {
        EXPECT_TRUE(entry.Name.rfind('@', 0) == 0 || names.count(entry.Name) != 0)
            << "not a journal line: " << entry.Name;
    }
    EXPECT_EQ(journal.back().Name, "@Unload");
}

// The whole run of a program, as its lines and the file it leaves show it.
void ExpectWholeWork(const std::string& program, const Outcome& outcome, bool linesSeen = true) {
    ExpectOnlyJournalLines(outcome.Calls);
    if (program == "ifrecord") {
        const Journal delivered = CallsNamed(outcome.Calls, "@CodecDelivered");
        ASSERT_EQ(delivered.size(), 1u);
        ASSERT_EQ(delivered[0].Arguments.size(), 2u);
        const std::string bytes = ReadFile(outcome.Folder / "IF.pcm");
        EXPECT_GE(bytes.size(), 1280000u);
        EXPECT_EQ(std::to_string(bytes.size()), delivered[0].Arguments[0]);
        EXPECT_EQ(ChecksumOf(bytes), delivered[0].Arguments[1]) << "IF.pcm holds what was not delivered";
    }
    if (!linesSeen) {
        EXPECT_EQ(outcome.Output, "");
        return;
    }
    if (program == "ifrecord") {
        EXPECT_EQ(outcome.Lines, Concat({kSetUpDone, {kStarted}, kClosed}));
        return;
    }
    const bool scan = program == "tablesweep";
    const std::vector<std::string> head =
        Concat({kUsbDetected, kSetUpDone,
                scan ? std::vector<std::string>{"The block scanning started..", "Scanned data:"}
                     : std::vector<std::string>{"First frequency successfully pipelined.."}});
    const std::vector<std::string> tail =
        scan ? Concat({{"Block scanning is stopped"}, kClosed}) : kClosed;
    ASSERT_EQ(outcome.Lines.size(), head.size() + 1001 + tail.size());
    EXPECT_EQ(std::vector<std::string>(outcome.Lines.begin(), outcome.Lines.begin() + head.size()), head);
    EXPECT_EQ(std::vector<std::string>(outcome.Lines.end() - tail.size(), outcome.Lines.end()), tail);
    const std::string first = scan ? "Freq: 600000\t" : "88000000 - SS=";
    const std::string last = scan ? "Freq: 800000\t" : "108000000 - SS=";
    EXPECT_EQ(outcome.Lines[head.size()].rfind(first, 0), 0u);
    EXPECT_EQ(outcome.Lines[head.size() + 1000].rfind(last, 0), 0u);
}

// Arguments are ignored: with `--help` or with two words a program runs as
// it does without them, the same lines, the same files (ifrecord records
// into IF.pcm, an earlier recording in its place), exit code 0.
class Arguments : public ::testing::TestWithParam<std::string> {};

std::set<std::string> FilesIn(const fs::path& folder) {
    std::set<std::string> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        files.insert(entry.path().filename().string());
    }
    return files;
}

// The calls' names in order, but one whose count follows the stream's timing.
std::vector<std::string> CallsBut(const Journal& journal, const std::string& left) {
    std::vector<std::string> names = Names(journal);
    names.erase(std::remove(names.begin(), names.end(), left), names.end());
    return names;
}

TEST_P(Arguments, AreIgnored) {
    const std::string& program = GetParam();
    const Outcome plain = RunProgram({.Program = program, .Prepare = PlantEarlierRecording});
    ExpectOrderlyEnd(plain);
    ExpectWholeWork(program, plain);
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--help"}, std::vector<std::string>{"IF.pcm", "-o"}}) {
        SCOPED_TRACE(arguments.front());
        const Outcome given = RunProgram({.Program = program,
                                          .Prepare = PlantEarlierRecording,
                                          .FolderSuffix = "-" + std::to_string(arguments.size()),
                                          .Arguments = arguments});
        ExpectOrderlyEnd(given);
        EXPECT_EQ(given.Lines, plain.Lines);
        EXPECT_EQ(CallsBut(given.Calls, "CodecRead"), CallsBut(plain.Calls, "CodecRead"));
        EXPECT_EQ(FilesIn(given.Folder), FilesIn(plain.Folder));
        ExpectWholeWork(program, given);
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, Arguments, ::testing::Values("tablesweep", "stepsweep", "ifrecord"),
                         [](const auto& test) { return test.param; });

// Started without a standard stream (`>&-`, `<&-`, `2>&-`): no file that the
// run opens takes its place, so the program's lines go nowhere and every
// file holds only its own.
struct ClosedStreamsCase {
    std::string Name;
    std::string Program;
    std::vector<int> Closed;
};

std::ostream& operator<<(std::ostream& out, const ClosedStreamsCase& c) { return out << c.Name; }

class ClosedStreams : public ::testing::TestWithParam<ClosedStreamsCase> {};

TEST_P(ClosedStreams, NoFileTakesTheirPlace) {
    const ClosedStreamsCase& c = GetParam();
    if (RunsOnWindows()) {
        GTEST_SKIP() << "Wine opens files of its own into a closed descriptor before the program starts "
                        "(with 0 closed one becomes the program's standard input; with 0 and 1 closed its "
                        "server connection takes 1), which no program can mend; and the Windows C runtime "
                        "keeps descriptors 0 to 2 for the standard streams even without a handle";
    }
    const Outcome outcome = RunProgram({.Program = c.Program, .ClosedStreams = c.Closed});

    EXPECT_FALSE(outcome.TimedOut);
    EXPECT_EQ(outcome.ExitCode, 0);
    const bool outputOpen = std::find(c.Closed.begin(), c.Closed.end(), 1) == c.Closed.end();
    ExpectWholeWork(c.Program, outcome, outputOpen);
}

std::vector<ClosedStreamsCase> ClosedStreamsCases() {
    const std::pair<std::string, std::vector<int>> streams[] = {
        {"Input", {0}}, {"Output", {1}}, {"Error", {2}}, {"All", {0, 1, 2}}};
    std::vector<ClosedStreamsCase> cases;
    for (const std::string program : {"tablesweep", "stepsweep", "ifrecord"}) {
        for (const auto& [name, closed] : streams) cases.push_back({program + name, program, closed});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Programs, ClosedStreams, ::testing::ValuesIn(ClosedStreamsCases()),
                         [](const auto& test) { return test.param.Name; });

// Started under nohup, a closed terminal still ends nothing.
TEST(NoHangUp, AnIgnoredHangUpStaysIgnored) {
    if (RunsOnWindows()) GTEST_SKIP() << "no such signal on Windows";
    const Outcome outcome = RunProgram({.Program = "ifrecord",
                                        .Interrupts = {{kStarted, SIGHUP, milliseconds(300)}},
                                        .IgnoredSignals = {SIGHUP}});

    ExpectOrderlyEnd(outcome);
    ASSERT_EQ(outcome.InterruptedAt.size(), 1u);
    ExpectWholeWork("ifrecord", outcome);
}

// Suspended (Ctrl-Z) for longer than the patience, then resumed (fg): the
// time stopped is not time the library failed to make progress. A healthy
// run goes on to its end; a stalled one (stopped a few seconds after its
// last progress) is still given up, the patience counted in running time.
struct SuspendedCase {
    std::string Name;
    std::string Program;
    std::vector<std::pair<std::string, std::string>> Settings;
    std::string StopAfter;
    milliseconds StopDelay;
    int StopSignal;
    std::string GivenUp;  // the line that gives up a stalled run; "" for a healthy one
    std::vector<std::string> Teardown = {};  // the lines after it
};

std::ostream& operator<<(std::ostream& out, const SuspendedCase& c) { return out << c.Name; }

class Suspended : public ::testing::TestWithParam<SuspendedCase> {};

constexpr milliseconds kSuspension{12000};

TEST_P(Suspended, TheStoppedTimeCountsNotTowardsThePatience) {
    const SuspendedCase& c = GetParam();
    const Outcome outcome = RunProgram({.Program = c.Program,
                                        .Settings = c.Settings,
                                        .Timeout = std::chrono::seconds(90),
                                        .Interrupts = {{c.StopAfter, c.StopSignal, c.StopDelay},
                                                       {"", SIGCONT, kSuspension}}});

    ExpectOrderlyEnd(outcome);
    ASSERT_EQ(outcome.InterruptedAt.size(), 2u);
    if (c.GivenUp.empty()) {
        ExpectWholeWork(c.Program, outcome);
        return;
    }
    const auto given = std::find(outcome.Lines.begin(), outcome.Lines.end(), c.GivenUp);
    ASSERT_NE(given, outcome.Lines.end()) << "not given up";
    EXPECT_EQ(std::vector<std::string>(given + 1, outcome.Lines.end()), c.Teardown);
    // Some of the patience was spent before the stop; most of it comes after.
    EXPECT_GT(StopTime(outcome), milliseconds(5000));
}

const SuspendedCase kSuspendedCases[] = {
    {"Recording", "ifrecord", {}, kStarted, milliseconds(500), SIGTSTP, ""},
    {"Scan", "tablesweep", {{"SCAN_SLOT_US", "5000"}}, "Freq: ", milliseconds(300), SIGSTOP, ""},
    {"StalledRecording", "ifrecord", {{"CODEC_LIMIT", "640000"}}, kStarted, milliseconds(3000), SIGSTOP,
     "The output file has not grown beyond 640000 bytes for 10 seconds; the recording is given up", kClosed},
    {"StalledScan", "tablesweep", {{"SCAN_NEVER", "500"}}, "Freq: 699800", milliseconds(3000), SIGTSTP,
     "No level arrived for 700000 Hz within 10 seconds; the block scan is given up",
     Concat({{"Block scanning is stopped"}, kClosed})},
};

INSTANTIATE_TEST_SUITE_P(Programs, Suspended, ::testing::ValuesIn(kSuspendedCases),
                         [](const auto& test) { return test.param.Name; });

}  // namespace
}  // namespace e2e
