// The tracer end to end: each program run through it over the simulated
// library writes the lines of a direct run, and the trace holds the calls
// that the simulated library journals, call for call, on the thread that made
// them; and what the tracer does when the maker's library is missing or
// incomplete.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <latch>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <thread>

#include "Expectations.h"
#include "Harness.h"
#include "TraceLines.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using Settings = std::vector<std::pair<std::string, std::string>>;


void ExpectSameCalls(const Outcome& traced, const std::vector<TraceLine>& trace) {
    const ByThread expected = SimulatorByThread(traced.Calls);
    const ByThread seen = TraceByThread(trace);
    EXPECT_EQ(seen.Program, expected.Program);
    EXPECT_EQ(seen.Library, expected.Library);
}

// Per thread, the lines come in the order their calls began.
void ExpectTimesInOrder(const std::vector<TraceLine>& trace) {
    std::map<std::string, double> latest;
    for (const TraceLine& line : trace) {
        if (line.IsCallback()) continue;  // begun before the reads written ahead of it
        EXPECT_GE(line.Seconds, latest[line.Thread]) << line.Text;
        latest[line.Thread] = line.Seconds;
    }
}

std::string Hex(const std::string& text) {
    std::string hex;
    char digits[3];
    for (const char c : text) {
        std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned char>(c));
        hex += digits;
    }
    return hex;
}

// GetInfo's record as the simulated library fills it: Size 42, the record
// version, the IdText.
void ExpectInfo(const std::vector<TraceLine>& trace, const std::string& model) {
    const auto info = Where(trace, [](const TraceLine& line) {
        return line.Journal.rfind("GetInfo ", 0) == 0;
    });
    ASSERT_EQ(info.size(), 1u);
    const std::string idText = "M7USBv1.4 " + model + " sim";
    const std::string bytes = "2a000000" "01" + std::string(16, '0') + Hex(idText) +
                              std::string(2 * (29 - idText.size()), '0');
    EXPECT_EQ(info[0].Extra, "bytes " + bytes + " IdText \"" + idText + "\"");
}

// The four values of each reading, as the simulated library says it delivered them.
void ExpectReadings(const Outcome& traced, const std::vector<TraceLine>& trace) {
    std::vector<std::string> expected;
    for (const JournalEntry& entry : CallsNamed(traced.Calls, "@Reading")) {
        std::string values;
        for (std::size_t i = 1; i < entry.Arguments.size(); ++i) {
            values += (i > 1 ? " " : "") + entry.Arguments[i];
        }
        expected.push_back(values);
    }
    std::vector<std::string> seen;
    for (const TraceLine& line : trace) {
        if (line.Journal.rfind("GetSSPipelined ", 0) == 0) seen.push_back(line.Extra);
    }
    EXPECT_EQ(seen, expected);
}

// The bytes CodecRead placed in all, as the simulated library counted them.
void ExpectDelivered(const Outcome& traced, const std::vector<TraceLine>& trace) {
    const Journal delivered = CallsNamed(traced.Calls, "@CodecDelivered");
    ASSERT_EQ(delivered.size(), 1u);
    const auto reads = Where(trace, [](const TraceLine& line) {
        return line.Journal.rfind("CodecRead ", 0) == 0;
    });
    ASSERT_FALSE(reads.empty());
    EXPECT_EQ(reads.back().Extra, "delivered " + delivered[0].Arguments.at(0));
}

struct Case {
    std::string Name;
    std::string Program;
    Settings Scenario;
};

std::ostream& operator<<(std::ostream& out, const Case& c) { return out << c.Name; }

// Each slot of the table once, with the level the program printed for it, at
// a time between the BlockScan and the StopBlockScan.
void ExpectLevelsWatched(const Outcome& traced, const std::vector<TraceLine>& trace) {
    std::map<std::string, std::string> printed;  // slot -> level
    std::size_t slot = 0;
    for (const std::string& line : traced.Lines) {
        if (line.rfind("Freq: ", 0) == 0) printed[std::to_string(slot++)] = line.substr(line.find("RAW:") + 4);
    }
    ASSERT_EQ(printed.size(), 1001u);
    std::map<std::string, std::string> watched;
    double scanBegan = -1;
    for (const TraceLine& line : trace) {
        if (line.Journal.rfind("BlockScan ", 0) == 0) scanBegan = line.Seconds;
        if (line.Journal.rfind("StopBlockScan ", 0) == 0) scanBegan = -1;
        if (!line.IsLevel()) continue;
        EXPECT_GE(scanBegan, 0) << "a level outside the scan: " << line.Text;
        EXPECT_GE(line.Seconds, scanBegan) << line.Text;
        std::istringstream words(line.Journal.substr(11));
        std::string index, level;
        words >> index >> level;
        EXPECT_TRUE(watched.emplace(index, level).second) << "a slot seen twice: " << line.Text;
    }
    EXPECT_EQ(watched, printed);
}

class Traced : public ::testing::TestWithParam<Case> {};

TEST_P(Traced, WritesTheLinesOfADirectRunAndTracesEveryCallTheLibraryJournals) {
    const Case& c = GetParam();
    const Outcome direct = RunProgram({.Program = c.Program, .Settings = c.Scenario});
    const Outcome traced = RunProgram({.Program = c.Program, .Settings = c.Scenario, .Traced = true});
    ExpectOrderlyEnd(direct);
    ExpectOrderlyEnd(traced);
    EXPECT_EQ(traced.Lines, direct.Lines);

    const std::vector<TraceLine> trace = ParseTrace(traced.Trace);
    ASSERT_GE(trace.size(), 2u);
    EXPECT_EQ(trace.front().Journal,
              "@Loaded " + ProgramPath(traced.Folder / "maker" / LibraryFileOf(c.Program)));
    EXPECT_EQ(trace.back().Journal, "@Unloaded");
    EXPECT_EQ(Where(trace, [](const TraceLine& line) { return line.IsEvent(); }).size(), 2u)
        << "the tracer had nothing to decide";
    ExpectSameCalls(traced, trace);
    ExpectTimesInOrder(trace);
    ExpectInfo(trace, c.Program == "stepsweep" ? "VK-Q250" : "VK-Q210");
    ExpectReadings(traced, trace);
    if (c.Program == "ifrecord") ExpectDelivered(traced, trace);
    if (c.Program == "tablesweep") ExpectLevelsWatched(traced, trace);
    // What CodecRead delivered, byte for byte, beside the trace.
    EXPECT_EQ(ReadFile(traced.Folder / "trace.txt.data"),
              c.Program == "ifrecord" ? ReadFile(traced.Folder / "IF.pcm") : "");
}

const Case kCases[] = {
    {"TableSweep", "tablesweep", {{"SCAN_SLOT_US", "0"}}},
    {"StepSweep", "stepsweep", {{"TUNE_US", "0"}}},
    {"IfRecordFastStream", "ifrecord", {{"CODEC_RATE", "0"}}},
    // Chunks of odd sizes, and more than one per callback.
    {"IfRecordOddChunks", "ifrecord", {{"CODEC_RATE", "0"}, {"CODEC_CHUNKS", "1000,4096,7,0"}}},
};

INSTANTIATE_TEST_SUITE_P(Programs, Traced, ::testing::ValuesIn(kCases),
                         [](const auto& test) { return test.param.Name; });

// FIFOs with a reader in place of both files: the journal and the trace can
// be watched as they come, and hold all they hold in files.
TEST(TracedIntoFifos, EveryLineComesThroughAsIntoAFile) {
    FifoReader journalReader;
    FifoReader traceReader;
    Outcome traced = RunProgram(
        {.Program = "stepsweep",
         .Settings = {{"TUNE_US", "0"}, {"JOURNAL", "journal.fifo"}},
         .Prepare =
             [&](const fs::path& folder) {
                 journalReader.Plant(folder / "journal.fifo", folder / "journal.txt");
                 traceReader.Plant(folder / "trace.fifo", folder / "trace.txt");
             },
         .Traced = true,
         .Environment = {{"VKTRACE_JOURNAL", "trace.fifo"}}});
    traced.Trace = traceReader.Received();
    journalReader.Received();
    traced.Calls = ReadJournal(traced.Folder / "journal.txt");

    ExpectOrderlyEnd(traced);
    EXPECT_EQ(traced.Lines.back(), "The device is closed properly");
    const std::vector<TraceLine> trace = ParseTrace(traced.Trace);
    ASSERT_GE(trace.size(), 2u);
    EXPECT_EQ(trace.back().Journal, "@Unloaded");
    EXPECT_EQ(CallsNamed(traced.Calls, "GetSSPipelined").size(), 1001u);
    ExpectSameCalls(traced, trace);
    ExpectReadings(traced, trace);
}

// Traced runs may append to one trace at the same time, each line whole (a
// trace of two runs is read, not replayed): a traced tablesweep appends to
// the trace of a traced ifrecord while it records.
TEST(TracedTogether, TwoRunsAppendToOneTrace) {
    fs::path sharedFolder;
    Outcome second;
    const Outcome first = RunProgram(
        {.Program = "ifrecord",
         .Settings = {{"CODEC_RATE", "128000"}},
         .Interrupts = {{.AfterLine = "Codec streaming properly started!",
                         .Signal = 0,
                         .Delay = std::chrono::milliseconds(500),
                         .Action =
                             [&] {
                                 second = RunProgram(
                                     {.Program = "tablesweep",
                                      .Settings = {{"SCAN_SLOT_US", "0"}},
                                      .Traced = true,
                                      .Environment = {{"VKTRACE_JOURNAL", ProgramPath(sharedFolder / "trace.txt")}},
                                      .FolderSuffix = ".second"});
                             }}},
         .Prepare = [&](const fs::path& folder) { sharedFolder = folder; },
         .Traced = true});

    ExpectOrderlyEnd(first);
    ExpectOrderlyEnd(second);
    EXPECT_EQ(first.Lines, Concat({kSetUpDone, {"Codec streaming properly started!"}, kClosed}));
    EXPECT_EQ(second.Lines.size(), 1009u);
    const std::vector<TraceLine> trace = ParseTrace(first.Trace);
    const auto count = [&](const std::string& journal) {
        return std::count_if(trace.begin(), trace.end(),
                             [&](const TraceLine& line) { return line.Journal.rfind(journal, 0) == 0; });
    };
    EXPECT_EQ(count("@Loaded "), 2);
    EXPECT_EQ(count("@Unloaded"), 2);
    EXPECT_EQ(count("@ScanLevel "), 1001);
    EXPECT_EQ(Where(trace, [](const TraceLine& line) { return line.IsCall(); }).size(),
              Rendered(first.Calls).size() + Rendered(second.Calls).size());
    EXPECT_EQ(ReadFile(first.Folder / "trace.txt.data"), ReadFile(first.Folder / "IF.pcm"));
}

// Runs that append to one trace at the very same time keep every line:
// three traced stepsweeps at the fastest pace, started together, a few
// groups in turn. Each run's lines are its thread's, from the @Loaded that
// names its own folder to its @Unloaded, and are the calls its own journal
// holds, each line whole (under Wine the system's own appends are not whole
// between processes; tests/appends-at-once.py runs more such groups).
TEST(TracedTogether, RunsAppendingAtOnceKeepEveryLine) {
    constexpr int kGroups = 4;
    constexpr std::ptrdiff_t kRuns = 3;
    // A folder for the groups' traces, beside none of the runs'.
    const Outcome holder = RunProgram({.Program = "stepsweep", .Library = "", .FolderSuffix = ".traces"});
    for (int group = 1; group <= kGroups; ++group) {
        const fs::path shared = holder.Folder / ("group" + std::to_string(group) + ".txt");
        std::latch ready(kRuns);
        std::vector<Outcome> runs(kRuns);
        std::vector<std::thread> starts;
        for (std::ptrdiff_t i = 0; i < kRuns; ++i) {
            starts.emplace_back([&, i] {
                runs[i] = RunProgram({.Program = "stepsweep",
                                      .Settings = {{"TUNE_US", "0"}},
                                      .Prepare = [&](const fs::path&) { ready.arrive_and_wait(); },
                                      .Traced = true,
                                      .Environment = {{"VKTRACE_JOURNAL", ProgramPath(shared)}},
                                      .FolderSuffix = "." + std::to_string(group) + "." + std::to_string(i)});
            });
        }
        for (std::thread& start : starts) start.join();

        std::map<std::string, std::vector<std::string>> byThread;
        std::size_t torn = 0;
        const std::string text = ReadFile(shared);
        EXPECT_TRUE(text.empty() || text.back() == '\n') << "group " << group << ": the last line is cut";
        for (const std::string& line : Split(text, "\n")) {
            if (line.empty()) continue;
            const std::vector<std::string> fields = Split(line, " | ");
            std::istringstream stamp(fields[0]);
            double seconds = -1;
            std::string thread;
            stamp >> seconds >> thread;
            const bool whole = !stamp.fail() && stamp.eof() && seconds >= 0 && thread.size() > 1 &&
                               thread[0] == 'T' && fields.size() >= 2;
            if (whole) {
                byThread[thread].push_back(fields[1]);
            } else {
                ++torn;
            }
        }
        EXPECT_EQ(torn, 0u) << "group " << group << ": lines not whole";
        for (std::ptrdiff_t i = 0; i < kRuns; ++i) {
            ExpectOrderlyEnd(runs[i]);
            std::vector<std::string> expected = {"@Loaded " +
                                                 ProgramPath(runs[i].Folder / "maker" / LibraryFileOf("stepsweep"))};
            const std::vector<std::string> calls = SimulatorByThread(runs[i].Calls).Program;
            expected.insert(expected.end(), calls.begin(), calls.end());
            expected.push_back("@Unloaded");
            const auto own = std::find_if(byThread.begin(), byThread.end(),
                                          [&](const auto& thread) { return thread.second.front() == expected[0]; });
            if (own == byThread.end()) {
                ADD_FAILURE() << "group " << group << ", run " << i << ": no thread began with " << expected[0];
                continue;
            }
            // How many of its lines are there, in order, for the message.
            std::size_t kept = 0;
            auto next = expected.begin();
            for (const std::string& line : own->second) {
                const auto found = std::find(next, expected.end(), line);
                if (found == expected.end()) continue;
                ++kept;
                next = found + 1;
            }
            EXPECT_TRUE(own->second == expected)
                << "group " << group << ", run " << i << ": " << kept << " of its " << expected.size()
                << " lines in order, among " << own->second.size() << " on its thread";
            byThread.erase(own);
        }
        EXPECT_TRUE(byThread.empty()) << "group " << group << ": lines of " << byThread.size()
                                      << " threads of no run";
    }
}

// A trace and a journal whose lines can't be written (a full disk): each says
// so once on standard error, and the run goes on to its normal end.
TEST(TracedIntoAFullDisk, EachFileSaysOnceThatItLostLines) {
    const std::string full = ProgramPath("/dev/full");
    const std::string shown = ShownInAMessage(full);
    const Outcome traced = RunProgram({.Program = "stepsweep",
                                       .Settings = {{"TUNE_US", "0"}, {"JOURNAL", full}},
                                       .Traced = true,
                                       .Environment = {{"VKTRACE_JOURNAL", full}}});

    EXPECT_FALSE(traced.TimedOut);
    EXPECT_EQ(traced.ExitCode, 0);
    ASSERT_EQ(traced.Lines.size(), 1007u) << "the whole run: USB, set-up, first step, 1001 readings, close";
    EXPECT_EQ(traced.Lines.back(), "The device is closed properly");
    std::vector<std::string> errors;
    std::istringstream lines(traced.Errors);
    for (std::string line; std::getline(lines, line);) errors.push_back(line);
    std::sort(errors.begin(), errors.end());
    EXPECT_EQ(errors,
              (std::vector<std::string>{
                  "simulated vkq250api.dll: VKSIM_JOURNAL=" + shown +
                      ": a line could not be written; the journal is incomplete",
                  "tracing vkq250api.dll: VKTRACE_JOURNAL=" + shown +
                      ": a line could not be written; the trace is incomplete"}));
}

// The stream's data file on a full disk: said once as well, and the trace
// itself goes on whole.
TEST(TracedIntoAFullDisk, TheDataFileSaysOnceThatItLostBytes) {
    const Outcome traced = RunProgram({.Program = "ifrecord",
                                       .Settings = {{"CODEC_RATE", "0"}},
                                       .Prepare =
                                           [](const fs::path& folder) {
                                               fs::create_symlink("/dev/full", folder / "trace.txt.data");
                                           },
                                       .Traced = true,
                                       .Environment = {{"VKTRACE_JOURNAL", "trace.txt"}}});

    EXPECT_FALSE(traced.TimedOut);
    EXPECT_EQ(traced.ExitCode, 0);
    ASSERT_FALSE(traced.Lines.empty());
    EXPECT_EQ(traced.Lines.back(), "The device is closed properly");
    EXPECT_EQ(Split(traced.Errors, "\n"),
              (std::vector<std::string>{
                  "tracing vkq210api.dll: trace.txt.data: bytes could not be written; the stream's bytes are "
                  "incomplete",
                  ""}));
    EXPECT_EQ(ParseTrace(traced.Trace).back().Journal, "@Unloaded");
}

// A device or a FIFO as the trace gets no data file beside it (one would be
// a regular file of its own, which every run appends to): the stream's bytes
// are not kept, said once on standard error and, where the trace is kept,
// in it, before the first CodecRead.
struct StreamTraceCase {
    std::string Name;
    std::string Device;  // what the trace, stream.txt, links to; "" for a FIFO with a reader
    std::vector<std::string> Errors;
};

std::ostream& operator<<(std::ostream& out, const StreamTraceCase& c) { return out << c.Name; }

class TracedIntoAStream : public ::testing::TestWithParam<StreamTraceCase> {};

TEST_P(TracedIntoAStream, GetsNoDataFileAndSaysSoOnce) {
    const StreamTraceCase& c = GetParam();
    FifoReader reader;
    const Outcome traced = RunProgram({.Program = "ifrecord",
                                       .Settings = {{"CODEC_RATE", "0"}},
                                       .Prepare =
                                           [&](const fs::path& folder) {
                                               if (c.Device.empty()) {
                                                   reader.Plant(folder / "stream.txt", folder / "received.txt");
                                               } else {
                                                   fs::create_symlink(c.Device, folder / "stream.txt");
                                               }
                                           },
                                       .Traced = true,
                                       .Environment = {{"VKTRACE_JOURNAL", "stream.txt"}}});
    const std::string received = reader.Received();

    EXPECT_FALSE(traced.TimedOut);
    EXPECT_EQ(traced.ExitCode, 0);
    ASSERT_FALSE(traced.Lines.empty());
    EXPECT_EQ(traced.Lines.back(), "The device is closed properly");
    EXPECT_FALSE(fs::exists(fs::symlink_status(traced.Folder / "stream.txt.data"))) << "a data file was made";
    std::vector<std::string> errors = c.Errors;
    errors.push_back("tracing vkq210api.dll: VKTRACE_JOURNAL=stream.txt is not a regular file, and gets no data "
                     "file beside it; the stream's bytes are not kept");
    errors.push_back("");
    EXPECT_EQ(Split(traced.Errors, "\n"), errors);
    if (!c.Device.empty()) return;
    const std::vector<TraceLine> trace = ParseTrace(received);
    const auto mark = std::find_if(trace.begin(), trace.end(), [](const TraceLine& line) {
        return line.Journal.rfind("@StreamNotKept", 0) == 0;
    });
    ASSERT_NE(mark, trace.end());
    EXPECT_EQ(mark->Journal, "@StreamNotKept the trace is not a regular file, and gets no data file beside it");
    const auto firstRead = std::find_if(trace.begin(), trace.end(), [](const TraceLine& line) {
        return line.Journal.rfind("CodecRead ", 0) == 0;
    });
    EXPECT_EQ(mark + 1, firstRead);
    EXPECT_EQ(std::count_if(mark + 1, trace.end(), [](const TraceLine& line) { return line.IsEvent(); }), 1)
        << "said once, and the run ends with @Unloaded";
    ExpectSameCalls(traced, trace);
}

const StreamTraceCase kStreamTraceCases[] = {
    {"ALinkToDevNull", "/dev/null", {}},
    {"ALinkToDevFull", "/dev/full",
     {"tracing vkq210api.dll: VKTRACE_JOURNAL=stream.txt: a line could not be written; the trace is incomplete"}},
    {"AFifoWithAReader", "", {}},
};

INSTANTIATE_TEST_SUITE_P(Streams, TracedIntoAStream, ::testing::ValuesIn(kStreamTraceCases),
                         [](const auto& test) { return test.param.Name; });

// The trace may not be the simulated library's journal, under whatever name:
// it is refused, said once, and goes to standard error; the journal holds
// the library's lines alone.
struct JournalAsTraceCase {
    std::string Name;
    std::string Trace;  // VKTRACE_JOURNAL, in the run's folder, where the journal is journal.txt
    std::function<void(const fs::path&)> Plant = {};
};

std::ostream& operator<<(std::ostream& out, const JournalAsTraceCase& c) { return out << c.Name; }

class TracedIntoTheJournal : public ::testing::TestWithParam<JournalAsTraceCase> {};

TEST_P(TracedIntoTheJournal, IsRefusedAndBothStayWhole) {
    const JournalAsTraceCase& c = GetParam();
    const Outcome traced = RunProgram({.Program = "stepsweep",
                                       .Settings = {{"TUNE_US", "0"}},
                                       .Prepare = c.Plant,
                                       .Traced = true,
                                       .Environment = {{"VKTRACE_JOURNAL", c.Trace}}});
    EXPECT_FALSE(traced.TimedOut);
    EXPECT_EQ(traced.ExitCode, 0);
    ASSERT_FALSE(traced.Lines.empty());
    EXPECT_EQ(traced.Lines.back(), "The device is closed properly");
    const std::string refused = "tracing vkq250api.dll: VKTRACE_JOURNAL=" + c.Trace +
                                " is VKSIM_JOURNAL's file, the simulated library's journal; the trace goes to "
                                "standard error\n";
    ASSERT_EQ(traced.Errors.substr(0, refused.size()), refused);
    const std::vector<TraceLine> trace = ParseTrace(traced.Errors.substr(refused.size()));
    ExpectSameCalls(traced, trace);
    const std::string journal = ReadFile(traced.Folder / "journal.txt");
    EXPECT_EQ(journal.find(" | "), std::string::npos) << "trace lines in the journal";
    EXPECT_EQ(journal.rfind("@Load\n", 0), 0u);
}

const JournalAsTraceCase kJournalAsTraceCases[] = {
    // The harness names the journal by its full path.
    {"ByARelativePath", "journal.txt"},
    {"ThroughAHardLink", "linked.txt",
     [](const fs::path& folder) {
         std::ofstream(folder / "journal.txt").flush();
         fs::create_hard_link(folder / "journal.txt", folder / "linked.txt");
     }},
    {"ThroughASymbolicLink", "linked.txt",
     [](const fs::path& folder) { fs::create_symlink("journal.txt", folder / "linked.txt"); }},
};

INSTANTIATE_TEST_SUITE_P(Names, TracedIntoTheJournal, ::testing::ValuesIn(kJournalAsTraceCases),
                         [](const auto& test) { return test.param.Name; });

// A maker's library, a trace and a journal in a folder whose name is outside
// the ANSI code page: Windows reads the names and opens the files wide.
TEST(TracedOutsideTheCodePage, LoadsTracesAndJournalsInAFolderNamedInJapanese) {
    const std::string japanese = "日本";
    const std::string inJapanese = std::string(kRunFolder) + "/" + japanese + "/";
    const Outcome traced = RunProgram(
        {.Program = "tablesweep",
         .Settings = {{"SCAN_SLOT_US", "0"}, {"JOURNAL", inJapanese + "journal.txt"}},
         .Prepare =
             [&](const fs::path& folder) {
                 fs::create_directory(folder / japanese);
                 fs::rename(folder / "maker" / "vkq210api.dll", folder / japanese / "vkq210api.dll");
             },
         .Traced = true,
         .Environment = {{"VKTRACE_LIBRARY", inJapanese + "vkq210api.dll"},
                         {"VKTRACE_JOURNAL", inJapanese + "trace.txt"}}});

    ExpectOrderlyEnd(traced);
    ASSERT_FALSE(traced.Lines.empty());
    EXPECT_EQ(traced.Lines.back(), "The device is closed properly");
    const std::vector<TraceLine> trace = ParseTrace(ReadFile(traced.Folder / japanese / "trace.txt"));
    ASSERT_GE(trace.size(), 2u);
    EXPECT_EQ(trace.front().Journal, "@Loaded " + ProgramPath(traced.Folder / japanese / "vkq210api.dll"));
    const Journal journal = ReadJournal(traced.Folder / japanese / "journal.txt");
    EXPECT_EQ(CallsNamed(journal, "BlockScan").size(), 1u);
}

// The durations are the library's: a trace shows the pace of each call.
TEST(TracedPace, EachPipelinedCallTakesTheTunersTime) {
    const Outcome traced =
        RunProgram({.Program = "stepsweep", .Settings = {{"TUNE_US", "300"}}, .Traced = true});
    ExpectOrderlyEnd(traced);
    std::size_t timed = 0;
    for (const TraceLine& line : ParseTrace(traced.Trace)) {
        if (line.Journal.rfind("SetFreqPipelined ", 0) != 0 &&
            line.Journal.rfind("GetSSPipelined ", 0) != 0) {
            continue;
        }
        ++timed;
        EXPECT_GE(line.Microseconds.value_or(0), 300) << line.Text;
    }
    EXPECT_EQ(timed, 2003u);
}

// A library that writes a Size of its own into the record it fills: the
// trace shows the Size the program passed, as the library's journal does and
// as a replay matches the call, and the record as the library left it.
TEST(TracedInfo, ShowsTheSizeThatWasPassedAndTheRecordAsFilled) {
    const Outcome traced = RunProgram(
        {.Program = "tablesweep", .Settings = {{"SCAN_SLOT_US", "0"}, {"INFO_SIZE", "64"}}, .Traced = true});
    ExpectOrderlyEnd(traced);
    const auto info = Where(ParseTrace(traced.Trace), [](const TraceLine& line) {
        return line.Journal.rfind("GetInfo ", 0) == 0;
    });
    ASSERT_EQ(info.size(), 1u);
    EXPECT_EQ(info[0].Journal, "GetInfo 7 ptr 42 -> 1");
    EXPECT_EQ(info[0].Extra.substr(0, 14), "bytes 40000000") << "Size 64, as filled";
    EXPECT_EQ(Rendered(CallsNamed(traced.Calls, "GetInfo")), std::vector<std::string>{info[0].Journal});
}

// Calls from several threads at once, the library's own among them, and the
// first calls made together: every line comes out whole, and the trace holds
// the calls that the library journaled, no more, no fewer.
TEST(TracedThreads, EveryLineStaysWholeWhenThreadsCallAtOnce) {
    const Outcome traced =
        RunProgram({.Program = "tracestress", .Settings = {{"CODEC_RATE", "0"}}, .Traced = true});
    ExpectOrderlyEnd(traced);
    EXPECT_EQ(traced.Lines, std::vector<std::string>{"All calls made"});
    const std::vector<TraceLine> trace = ParseTrace(traced.Trace);
    std::multiset<std::string> seen, journaled;
    std::set<std::string> threads;
    std::size_t callbacks = 0;
    for (const TraceLine& line : trace) {
        if (line.IsCall()) seen.insert(line.Journal);
        callbacks += line.IsCallback() ? 1 : 0;
        threads.insert(line.Thread);
    }
    for (const std::string& call : Rendered(traced.Calls)) journaled.insert(call);
    EXPECT_EQ(seen, journaled);
    EXPECT_EQ(seen.count("SetPower 0 1 -> 0"), 400u);
    EXPECT_EQ(seen.count("SetAGC 7 3 -> 1"), 2000u);
    EXPECT_EQ(seen.count("GetInfo 7 ptr 42 -> 1"), 2000u);
    EXPECT_EQ(callbacks, CallsNamed(traced.Calls, "@CodecCallback").size());
    EXPECT_GT(callbacks, 0u);
    // The callers, the program's thread and the library's.
    EXPECT_GE(threads.size(), 6u);
}

// Without the maker's library the tracer says why, once, and the program
// finds no receiver.
struct NoLibraryCase {
    std::string Name;
    Run Traced;
    std::string Reason;  // in the line on standard error
    std::string NotOnWindows = "";  // why a Windows build under Wine can't show the case
};

std::ostream& operator<<(std::ostream& out, const NoLibraryCase& c) { return out << c.Name; }

class TracedWithoutLibrary : public ::testing::TestWithParam<NoLibraryCase> {};

TEST_P(TracedWithoutLibrary, SaysWhyOnceAndOpensNoReceiver) {
    const NoLibraryCase& c = GetParam();
    if (RunsOnWindows() && !c.NotOnWindows.empty()) GTEST_SKIP() << c.NotOnWindows;
    const Outcome outcome = RunProgram(c.Traced);
    EXPECT_FALSE(outcome.TimedOut);
    EXPECT_EQ(outcome.ExitCode, 0);
    EXPECT_EQ(outcome.Lines, std::vector<std::string>{"No VK-Q210 device could be opened !"});
    const std::vector<std::string> errors = Split(outcome.Errors, "\n");
    ASSERT_EQ(errors.size(), 2u) << outcome.Errors;  // one line, and its line end
    EXPECT_EQ(errors[0].rfind("tracing vkq210api.dll: ", 0), 0u) << errors[0];
    EXPECT_NE(errors[0].find(c.Reason), std::string::npos) << errors[0];
    EXPECT_TRUE(outcome.Calls.empty()) << "the simulated library was called";
    const std::vector<TraceLine> trace = ParseTrace(outcome.Trace);
    EXPECT_EQ(JournalsOf(Where(trace, [](const TraceLine& line) {
                  return line.Journal.rfind("@Missing", 0) == 0;
              })),
              std::vector<std::string>{"@Missing OpenRadioDevice 0 -> 0"});
}

void Overwrite(const fs::path& file, const std::string& content) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << content;
}

const NoLibraryCase kNoLibraryCases[] = {
    {"NotSet", {.Program = "tablesweep", .Library = "", .Traced = true}, "VKTRACE_LIBRARY is not set"},
    {"BareName",
     {.Program = "tablesweep", .Traced = true, .Environment = {{"VKTRACE_LIBRARY", "vkq210api.dll"}}},
     "VKTRACE_LIBRARY=vkq210api.dll is not a full path"},
    {"RelativePath",
     {.Program = "tablesweep", .Traced = true, .Environment = {{"VKTRACE_LIBRARY", "maker/vkq210api.dll"}}},
     "is not a full path"},
    {"NoSuchFile",
     {.Program = "tablesweep",
      .Prepare = [](const fs::path& folder) { fs::remove(folder / "maker" / "vkq210api.dll"); },
      .Traced = true},
     "could not be loaded"},
    {"NotALibrary",
     {.Program = "tablesweep",
      .Prepare =
          [](const fs::path& folder) {
              Overwrite(folder / "maker" / "vkq210api.dll", "not a library\n");
          },
      .Traced = true},
     "could not be loaded"},
    // Its first 4096 bytes: the loader would map what is not there, and the
    // first touch of it would end the process (SIGBUS on Linux).
    {"CutShort",
     {.Program = "tablesweep",
      .Prepare =
          [](const fs::path& folder) {
              fs::resize_file(folder / "maker" / "vkq210api.dll", 4096);
          },
      .Traced = true},
     "could not be loaded"},
    // A copy of the tracer where the maker's library should be: it finds
    // itself named, and does not forward to itself for ever.
    {"TheTracerItself",
     {.Program = "tablesweep",
      .Prepare =
          [](const fs::path& folder) {
              fs::copy_file(folder / "vkq210api.dll", folder / "maker" / "vkq210api.dll",
                            fs::copy_options::overwrite_existing);
          },
      .Traced = true},
     "names the tracer itself"},
    // A FIFO would hold the loader's open for ever, before any line.
    {"AFifo",
     {.Program = "tablesweep",
      .Prepare =
          [](const fs::path& folder) {
              fs::remove(folder / "maker" / "vkq210api.dll");
              ASSERT_EQ(mkfifo((folder / "maker" / "vkq210api.dll").c_str(), 0644), 0);
          },
      .Traced = true},
     "could not be loaded: it is not a regular file", "Windows has no FIFOs for its loader to wait on"},
    // @Loaded names the path as it is: a line end in it would split the trace's line.
    {"AControlCharacter",
     {.Program = "tablesweep",
      .Traced = true,
      .Environment = {{"VKTRACE_LIBRARY", std::string(kRunFolder) + "/maker/vkq210api.dll\n\x1b[2J"}}},
     "vkq210api.dll\\n\\x1b[2J holds a control character"},
    // The name shown cut, the loader's reason as well.
    {"AHugeName",
     {.Program = "tablesweep",
      .Traced = true,
      .Environment = {{"VKTRACE_LIBRARY", std::string(kRunFolder) + "/" + std::string(100000, 'x')}}},
     "bytes in all) could not be loaded: "},
};

INSTANTIATE_TEST_SUITE_P(Cases, TracedWithoutLibrary, ::testing::ValuesIn(kNoLibraryCases),
                         [](const auto& test) { return test.param.Name; });

// An entry point the maker's library lacks: the tracer answers its calls with
// the failure result, and the program reports a failed step, as it would for
// a library whose calls fail.
struct MissingCase {
    std::string Name;
    std::string Program;
    std::string Fixture;
    std::string EntryPoint;
    Settings Scenario;
    Settings Failing;  // for a direct run whose calls of the entry point fail
    std::string Answer;
    std::size_t Calls;
};

std::ostream& operator<<(std::ostream& out, const MissingCase& c) { return out << c.Name; }

class TracedWithMissingEntryPoint : public ::testing::TestWithParam<MissingCase> {};

TEST_P(TracedWithMissingEntryPoint, AnswersWithTheFailureResultAndTracesItAsMissing) {
    const MissingCase& c = GetParam();
    Settings failing = c.Scenario;
    failing.insert(failing.end(), c.Failing.begin(), c.Failing.end());
    const Outcome direct = RunProgram({.Program = c.Program, .Settings = failing});
    const Outcome traced = RunProgram(
        {.Program = c.Program, .Library = c.Fixture, .Settings = c.Scenario, .Traced = true});
    ExpectOrderlyEnd(traced);
    EXPECT_EQ(traced.Lines, direct.Lines);

    const std::vector<TraceLine> trace = ParseTrace(traced.Trace);
    const std::vector<std::string> events =
        JournalsOf(Where(trace, [](const TraceLine& line) { return line.IsEvent(); }));
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events[1], "@NotExported " + c.EntryPoint);
    const auto missing = Where(trace, [&](const TraceLine& line) {
        return line.Journal.rfind("@Missing " + c.EntryPoint + " ", 0) == 0;
    });
    EXPECT_EQ(missing.size(), c.Calls);
    for (const TraceLine& line : missing) {
        EXPECT_EQ(line.Journal.substr(line.Journal.rfind(" -> ")), " -> " + c.Answer) << line.Text;
    }
    EXPECT_EQ(events.size(), 3 + c.Calls) << "@Loaded, @NotExported, @Missing..., @Unloaded";
    ExpectSameCalls(traced, trace);
}

const MissingCase kMissingCases[] = {
    {"GetSSPipelined", "stepsweep", "no-getsspipelined", "GetSSPipelined", {{"TUNE_US", "0"}},
     {{"RESULT_GetSSPipelined", "4"}}, "-1", 1001},
    {"GetInfo", "tablesweep", "no-getinfo", "GetInfo", {{"SCAN_SLOT_US", "0"}},
     {{"INFO", "empty"}}, "0", 1},
};

INSTANTIATE_TEST_SUITE_P(Cases, TracedWithMissingEntryPoint, ::testing::ValuesIn(kMissingCases),
                         [](const auto& test) { return test.param.Name; });

// Without VKTRACE_JOURNAL, or when it can't be opened, the trace goes to
// standard error, after a line saying so in the second case.
struct StandardErrorCase {
    std::string Name;
    std::string Journal;
    std::string FirstLine;  // its start; "" for none
};

std::ostream& operator<<(std::ostream& out, const StandardErrorCase& c) { return out << c.Name; }

class TracedToStandardError : public ::testing::TestWithParam<StandardErrorCase> {};

TEST_P(TracedToStandardError, WritesTheTraceThere) {
    const StandardErrorCase& c = GetParam();
    const Settings scenario = {{"SCAN_SLOT_US", "0"}};
    const Outcome direct = RunProgram({.Program = "tablesweep", .Settings = scenario});
    const Outcome traced = RunProgram({.Program = "tablesweep",
                                       .Settings = scenario,
                                       .Traced = true,
                                       .Environment = {{"VKTRACE_JOURNAL", c.Journal}}});
    EXPECT_EQ(traced.ExitCode, 0);
    EXPECT_EQ(traced.Lines, direct.Lines);
    EXPECT_EQ(traced.Trace, "");
    std::string errors = traced.Errors;
    if (!c.FirstLine.empty()) {
        EXPECT_EQ(errors.rfind(c.FirstLine, 0), 0u) << errors.substr(0, errors.find('\n'));
        errors.erase(0, errors.find('\n') + 1);
    }
    const std::vector<TraceLine> trace = ParseTrace(errors);
    ExpectSameCalls(traced, trace);
}

const StandardErrorCase kStandardErrorCases[] = {
    {"NoJournalSet", "", ""},
    {"JournalUnopenable", "/nonexistent-folder/trace.txt",
     "tracing vkq210api.dll: VKTRACE_JOURNAL=/nonexistent-folder/trace.txt could not be opened"},
};

INSTANTIATE_TEST_SUITE_P(Cases, TracedToStandardError, ::testing::ValuesIn(kStandardErrorCases),
                         [](const auto& test) { return test.param.Name; });

}  // namespace
}  // namespace e2e
