// What a trace keeps when a write of the tracer's fails or falls short (a
// full disk, a size limit): each line whole, or the piece of one that a mark
// says is a piece; what is lost marked; vktrace reads all of it; the replay
// departs where the loss begins.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "Harness.h"
#include "TraceLines.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using Settings = std::vector<std::pair<std::string, std::string>>;

std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines = Split(text, "\n");
    if (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

bool StartsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

// The line's journal field: what follows its stamp.
std::string JournalOf(const std::string& line) {
    const auto bar = line.find(" | ");
    return bar == std::string::npos ? "" : line.substr(bar + 3);
}

std::string StampOf(const std::string& line) { return line.substr(0, line.find(' ')); }

// The writes the tracer made in a run that lost nothing, each by its kind:
// one per line (its entry point or mark), one per read that placed bytes in
// its buffer (into the data file, "data").
std::vector<std::string> WritesOf(const std::string& trace) {
    std::vector<std::string> writes;
    for (const std::string& line : LinesOf(trace)) {
        const std::string journal = JournalOf(line);
        if (StartsWith(journal, "CodecRead ") && journal.find(" ptr ") != std::string::npos &&
            journal.find(" -> 0 | ") == std::string::npos) {
            writes.push_back("data");
        }
        writes.push_back(journal.substr(0, journal.find(' ')));
    }
    return writes;
}

// vktrace summary of the run's trace, read where it lies.
Outcome Summarised(const Outcome& traced, const std::string& suffix) {
    return RunProgram({.Program = "vktrace",
                       .Library = "",
                       .FolderSuffix = suffix,
                       .Arguments = {"summary", ProgramPath(traced.Folder / "trace.txt")}});
}

// The program replaying the run's trace, at the fast pace.
Outcome Replayed(const std::string& program, const Outcome& traced, const std::string& suffix) {
    const std::string trace = traced.Trace;
    const std::string data = ReadFile(traced.Folder / "trace.txt.data");
    return RunProgram({.Program = program,
                       .Settings = {{"REPLAY", "replayed.txt"}, {"REPLAY_PACE", "fast"}},
                       .Prepare =
                           [trace, data](const fs::path& folder) {
                               std::ofstream(folder / "replayed.txt", std::ios::binary) << trace;
                               if (!data.empty()) std::ofstream(folder / "replayed.txt.data", std::ios::binary) << data;
                           },
                       .FolderSuffix = suffix});
}

std::string ReplayEnd(const std::string& library, std::size_t line, const std::string& why) {
    return "simulated " + library + ": VKSIM_REPLAY=replayed.txt: line " + std::to_string(line) + ": " + why +
           "; every call fails from here";
}

// The lines of standard error that say the replay ended.
std::vector<std::string> Departures(const Outcome& replayed) {
    std::vector<std::string> said;
    for (const std::string& line : LinesOf(replayed.Errors)) {
        if (line.find("every call fails from here") != std::string::npos) said.push_back(line);
    }
    return said;
}

// A trace that lost what write n held, checked against what the write was:
// a line whole (fail) or a piece of one (short), or a read's bytes.
// The replay is run when `replay`.
void ExpectMarkedLoss(const std::string& program, const Outcome& traced, bool cut, const std::string& suffix,
                      bool replay) {
    const std::vector<std::string> lines = LinesOf(traced.Trace);
    ASSERT_FALSE(traced.Trace.empty());
    EXPECT_EQ(traced.Trace.back(), '\n') << "the file took every write after the one that failed";
    std::vector<std::size_t> marks;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string journal = JournalOf(lines[i]);
        if (StartsWith(journal, "@LinesLost ") || StartsWith(journal, "@StreamLost ")) marks.push_back(i);
    }
    ASSERT_EQ(marks.size(), 1u) << "one write failed, and its loss is marked once:\n" << traced.Trace;
    const std::size_t at = marks.front();
    const std::string mark = JournalOf(lines[at]);
    const std::size_t markLine = at + 1;
    std::string wholeText;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!(cut && StartsWith(mark, "@LinesLost ") && i + 1 == at)) wholeText += lines[i] + "\n";
    }
    ParseTrace(wholeText);  // every other line whole and of its form
    const std::string library = LibraryFileOf(program);
    std::string departure;
    // The replay departs at the loss when it reaches it: the lost line is a
    // call, a level or a callback, or one comes after it. Of the other lines
    // a run of these programs has @Loaded, which calls follow, and @Unloaded,
    // the last, after which only a mark written at the end can come.
    const bool reached = at + 1 < lines.size();
    if (StartsWith(mark, "@LinesLost ")) {
        if (cut) {
            ASSERT_GT(at, 0u) << "the piece before it";
            // The piece: the line's first half, its stamp among it, ended by the mark's write.
            const std::string& piece = lines[at - 1];
            EXPECT_EQ(mark, "@LinesLost 1 line from " + StampOf(piece) + ", the first cut short");
            EXPECT_TRUE(StartsWith(piece, StampOf(piece) + " T")) << piece;
        } else {
            EXPECT_TRUE(StartsWith(mark, "@LinesLost 1 line from ")) << mark;
            EXPECT_EQ(mark.find(", the first cut short"), std::string::npos) << mark;
        }
        if (reached) departure = ReplayEnd(library, markLine, "the trace lost what came here, " + mark);
    } else {
        // A read's bytes: the data file holds those kept before, then the piece.
        const std::string detail = mark.substr(std::string("@StreamLost ").size());
        const auto kept = std::stoull(detail);
        const std::string data = ReadFile(traced.Folder / "trace.txt.data");
        EXPECT_EQ(detail, std::to_string(kept) + " bytes kept, then " + (cut ? "2048" : "0") +
                              " of a read's 4096; no read's bytes are kept from here");
        EXPECT_EQ(data.size(), kept + (cut ? 2048 : 0));
        std::size_t firstLost = 0;
        for (std::size_t i = at + 1; i < lines.size(); ++i) {
            const std::string journal = JournalOf(lines[i]);
            if (!StartsWith(journal, "CodecRead ") || journal.find(" ptr ") == std::string::npos ||
                journal.find(" -> 0 | ") != std::string::npos) {
                continue;
            }
            EXPECT_NE(journal.find(" | bytes not kept"), std::string::npos) << "counted as delivered: " << journal;
            if (firstLost == 0) firstLost = i + 1;
        }
        ASSERT_NE(firstLost, 0u) << "the read whose bytes were lost";
        departure = ReplayEnd(library, firstLost, "the trace kept no bytes of this read, which its tracer could not write");
    }
    const Outcome summary = Summarised(traced, suffix + ".summary");
    fs::remove_all(summary.Folder);
    EXPECT_EQ(summary.ExitCode, 0) << summary.Errors;
    const auto said = std::find(summary.Lines.begin(), summary.Lines.end(), "lost (1):");
    ASSERT_NE(said, summary.Lines.end()) << summary.Output;
    ASSERT_NE(said + 1, summary.Lines.end());
    EXPECT_EQ(*(said + 1), "  line " + std::to_string(markLine) + ": " + mark);
    if (!replay) return;
    const Outcome replayed = Replayed(program, traced, suffix + ".replay");
    EXPECT_EQ(Departures(replayed), departure.empty() ? std::vector<std::string>{}
                                                      : std::vector<std::string>{departure});
    if (!::testing::Test::HasFailure()) fs::remove_all(replayed.Folder);
}

struct LossCase {
    const char* Name;
    const char* Program;
    Settings Simulated;
    std::size_t Blocks;  // of kBlock writes: the last takes the rest of the run's
};

std::ostream& operator<<(std::ostream& out, const LossCase& c) { return out << c.Name; }

// The writes of a run, one to two thousand, taken a block at a time, so that the
// blocks run side by side; the last block takes every write to the run's end,
// as a stream's length is its stop's timing.
constexpr std::size_t kBlock = 64;
// Under Wine a run takes a second or more, and a sanitized run some times a
// plain one's: each block's first write, and every such step after it.
constexpr std::size_t kWineStep = 16;
constexpr std::size_t kSanitizedStep = 4;

// The clean run through the tests' tracer, whose writes are counted.
Outcome CleanRun(const LossCase& c) {
    const Outcome whole = RunProgram({.Program = c.Program, .Settings = c.Simulated, .Traced = true, .WriteFaults = true});
    EXPECT_EQ(whole.ExitCode, 0) << whole.Errors;
    EXPECT_EQ(whole.Trace.find("Lost "), std::string::npos) << "nothing fails unless asked";
    if (!::testing::Test::HasFailure()) fs::remove_all(whole.Folder);
    return whole;
}

// The run again with its write n failing ("fail") or falling short ("short"),
// checked against the clean run.
void LoseWrite(const LossCase& c, const Outcome& whole, std::size_t n, const std::string& how, bool replay) {
    const std::string suffix = "." + std::to_string(n) + how;
    SCOPED_TRACE("write " + std::to_string(n) + ": " + how);
    const Outcome traced = RunProgram({.Program = c.Program,
                                       .Settings = c.Simulated,
                                       .Traced = true,
                                       .WriteFaults = true,
                                       .Environment = {{"VKTRACE_WRITE_FAULT", std::to_string(n) + " " + how}},
                                       .FolderSuffix = suffix});
    EXPECT_EQ(traced.ExitCode, whole.ExitCode) << traced.Errors;
    EXPECT_EQ(traced.Lines, whole.Lines) << "the program's run is its own";
    // A stream's length is its stop's timing: this run may end before write n.
    const bool hit = traced.Trace.find(" | @LinesLost ") != std::string::npos ||
                     traced.Trace.find(" | @StreamLost ") != std::string::npos;
    if (!hit && WritesOf(traced.Trace).size() < n) {
        fs::remove_all(traced.Folder);
        return;
    }
    ExpectMarkedLoss(c.Program, traced, how == "short", suffix, replay);
    // Some thousand runs, each with its program and libraries: only a failed one's folder stays.
    if (!::testing::Test::HasFailure()) fs::remove_all(traced.Folder);
}

class LosesAWrite : public ::testing::TestWithParam<std::tuple<LossCase, std::size_t>> {};

// Write n of the run made to fail, and separately to fall short, for each n
// of the block among the run's writes: lines, and the reads' bytes into the
// data file; each trace read by vktrace summary.
TEST_P(LosesAWrite, MarksWhatItLostAndTheReadersTakeTheRest) {
    const auto& [c, block] = GetParam();
    const Outcome whole = CleanRun(c);
    ASSERT_FALSE(HasFailure());
    const std::size_t writes = WritesOf(whole.Trace).size();
    const std::size_t first = block * kBlock + 1;
    const std::size_t last = block + 1 == c.Blocks ? writes : std::min(writes, first + kBlock - 1);
    if (first > writes) GTEST_SKIP() << "the run made fewer writes than the block's first";
    const std::size_t step = RunsOnWindows() ? kWineStep : kSanitized ? kSanitizedStep : 1;
    for (std::size_t n = first; n <= last; n += step) {
        for (const char* how : {"fail", "short"}) {
            LoseWrite(c, whole, n, how, false);
            if (HasFailure()) return;
        }
    }
}

class ReplaysALostWrite : public ::testing::TestWithParam<std::tuple<LossCase, const char*>> {};

// The same, replayed, for the first write of each kind in the run (a line of
// each entry point or mark, a read's bytes): a program whose wait the loss
// leaves unanswered (a scan's levels, a stream) waits out its patience,
// some seconds, in each replay.
TEST_P(ReplaysALostWrite, DepartsWhereTheLossBegins) {
    const auto& [c, how] = GetParam();
    const Outcome whole = CleanRun(c);
    ASSERT_FALSE(HasFailure());
    const std::vector<std::string> kinds = WritesOf(whole.Trace);
    for (std::size_t n = 1; n <= kinds.size(); ++n) {
        if (std::find(kinds.begin(), kinds.end(), kinds[n - 1]) != kinds.begin() + (n - 1)) continue;
        LoseWrite(c, whole, n, how, true);
        if (HasFailure()) return;
    }
}

const LossCase kLossCases[] = {
    // Some 1013, 2013 and 950 writes.
    {"TableSweep", "tablesweep", {{"SCAN_SLOT_US", "0"}}, 16},
    {"StepSweep", "stepsweep", {{"TUNE_US", "0"}}, 32},
    {"IfRecord", "ifrecord", {{"CODEC_RATE", "0"}}, 15},
};

INSTANTIATE_TEST_SUITE_P(Programs, ReplaysALostWrite,
                         ::testing::Combine(::testing::ValuesIn(kLossCases), ::testing::Values("fail", "short")),
                         [](const auto& test) {
                             return std::string(std::get<0>(test.param).Name) + "_" + std::get<1>(test.param);
                         });
// Each program's blocks.
std::vector<std::tuple<LossCase, std::size_t>> Blocks() {
    std::vector<std::tuple<LossCase, std::size_t>> blocks;
    for (const LossCase& c : kLossCases) {
        for (std::size_t block = 0; block < c.Blocks; ++block) blocks.emplace_back(c, block);
    }
    return blocks;
}

INSTANTIATE_TEST_SUITE_P(Programs, LosesAWrite, ::testing::ValuesIn(Blocks()),
                         [](const auto& test) {
                             return std::string(std::get<0>(test.param).Name) + "_writes" +
                                    std::to_string(std::get<1>(test.param) * kBlock + 1);
                         });

// A trace that lost lines, its last line a piece too, as each reader of
// vktrace says it: summary lists the losses, events gives each as an
// instant of its own, diff says them beside what differs.
TEST(LostLines, VktraceSaysWhatATraceLost) {
    const std::string kept = "0.000100 T1 | @Loaded /opt/vkq210api.dll\n"
                             "0.000200 T1 | OpenRadioDevice 0 -> 7 | 6.4us\n";
    const std::string lossy = kept +
                              "0.000300 T1 | SetPower 7 1 -> 1 | 2.0\n"
                              "0.000900 T1 | @LinesLost 2 lines from 0.000300, the first cut short\n"
                              "0.001000 T1 | CloseRadioDevice 7 -> 1 | 3.8us\n"
                              "0.001100 T1 | @Unloa";
    const std::string whole = kept + "0.000300 T1 | SetPower 7 1 -> 1 | 2.0us\n"
                                     "0.001000 T1 | CloseRadioDevice 7 -> 1 | 3.8us\n0.001100 T1 | @Unloaded\n";
    const auto vktrace = [&](std::vector<std::string> arguments, const std::string& suffix) {
        return RunProgram({.Program = "vktrace",
                           .Library = "",
                           .Prepare =
                               [&](const fs::path& folder) {
                                   std::ofstream(folder / "lossy.txt", std::ios::binary) << lossy;
                                   std::ofstream(folder / "whole.txt", std::ios::binary) << whole;
                               },
                           .FolderSuffix = suffix,
                           .Arguments = arguments});
    };
    const Outcome summary = vktrace({"summary", "lossy.txt"}, ".summary");
    ASSERT_EQ(summary.ExitCode, 0) << summary.Errors;
    const auto lost = std::find(summary.Lines.begin(), summary.Lines.end(), "lost (2):");
    ASSERT_NE(lost, summary.Lines.end()) << summary.Output;
    EXPECT_EQ(std::vector<std::string>(lost, std::min(lost + 3, summary.Lines.end())),
              (std::vector<std::string>{"lost (2):", "  line 4: @LinesLost 2 lines from 0.000300, the first cut short",
                                        "  line 6: @CutShort the last line, which has no line end"}));
    EXPECT_EQ(summary.Lines.front(), "lossy.txt: 6 lines, one run of /opt/vkq210api.dll, 0.001 s from its first "
                                     "call to its last line's end");

    const Outcome events = vktrace({"events", "lossy.txt"}, ".events");
    ASSERT_EQ(events.ExitCode, 0) << events.Errors;
    std::vector<std::string> instants;
    for (const std::string& line : events.Lines) {
        if (line.find("\"cat\":\"lost\"") != std::string::npos) instants.push_back(line);
    }
    EXPECT_EQ(instants,
              (std::vector<std::string>{
                  "{\"ph\":\"i\",\"s\":\"t\",\"cat\":\"lost\",\"name\":\"@LinesLost 2 lines from 0.000300, the first "
                  "cut short\",\"ts\":900.000,\"pid\":1,\"tid\":1,\"args\":{\"line\":4}},",
                  "{\"ph\":\"i\",\"s\":\"t\",\"cat\":\"lost\",\"name\":\"@CutShort the last line, which has no line "
                  "end\",\"ts\":1003.800,\"pid\":1,\"tid\":1,\"args\":{\"line\":6}}"}))
        << events.Output;

    const Outcome diff = vktrace({"diff", "whole.txt", "lossy.txt"}, ".diff");
    EXPECT_EQ(diff.ExitCode, 1) << diff.Errors;
    const auto said = std::find(diff.Lines.begin(), diff.Lines.end(),
                                "B lost, line 4: @LinesLost 2 lines from 0.000300, the first cut short");
    ASSERT_NE(said, diff.Lines.end()) << diff.Output;
    ASSERT_NE(said + 1, diff.Lines.end());
    EXPECT_EQ(*(said + 1), "B lost, line 6: @CutShort the last line, which has no line end");
    EXPECT_NE(diff.Lines.back().find("what a trace lost"), std::string::npos) << diff.Lines.back();
}

// A file-size limit (ulimit -f) reached by the trace or by its data file:
// the program, which ignores SIGXFSZ itself, runs on as it does untraced
// under the limit; what the files hold up to it is read, and what they lost
// is said. The trace may end in a piece of a line, which no mark can follow.
struct LimitCase {
    const char* Name;
    const char* Program;
    Settings Simulated;
    std::uint64_t Limit;
    const char* Full;  // the file the limit is reached in
    // A trace cut at a line's end: the program's call after it, where its replay
    // departs as from any trace that ends while the program still calls.
    const char* AfterTheCut;
};

std::ostream& operator<<(std::ostream& out, const LimitCase& c) { return out << c.Name; }

class UnderASizeLimit : public ::testing::TestWithParam<LimitCase> {};

TEST_P(UnderASizeLimit, TheTracerLeavesWhatItWroteReadable) {
    if (RunsOnWindows()) GTEST_SKIP() << "a file-size limit is POSIX's; Windows has none to raise";
    const LimitCase& c = GetParam();
    const Outcome untraced = RunProgram({.Program = c.Program, .Settings = c.Simulated, .FileSizeLimit = c.Limit});
    const Outcome traced = RunProgram({.Program = c.Program, .Settings = c.Simulated, .Traced = true,
                                       .FileSizeLimit = c.Limit, .FolderSuffix = ".traced"});
    EXPECT_EQ(traced.ExitCode, untraced.ExitCode);
    EXPECT_EQ(traced.Lines, untraced.Lines);
    EXPECT_EQ(fs::file_size(traced.Folder / c.Full), c.Limit);
    const Outcome summary = Summarised(traced, ".summary");
    ASSERT_EQ(summary.ExitCode, 0) << summary.Errors;
    const std::vector<std::string> lines = LinesOf(traced.Trace);
    std::vector<std::string> lost;
    const auto said = std::find(summary.Lines.begin(), summary.Lines.end(), "lost (1):");
    if (said != summary.Lines.end() && said + 1 != summary.Lines.end()) lost.push_back(*(said + 1));
    std::string departure;
    if (std::string(c.Full) == "trace.txt") {
        // Cut within a line, or, by chance (the lines' lengths go with the thread
        // numbers), at a line's end, which leaves vktrace nothing to say and the
        // replay a trace that ends before the program does.
        ASSERT_FALSE(traced.Trace.empty());
        if (traced.Trace.back() != '\n') {
            const std::string mark = "@CutShort the last line, which has no line end";
            EXPECT_EQ(lost, std::vector<std::string>{"  line " + std::to_string(lines.size()) + ": " + mark});
            departure = ReplayEnd(LibraryFileOf(c.Program), lines.size(), "the trace lost what came here, " + mark);
        } else {
            EXPECT_EQ(lost, std::vector<std::string>{});
            departure = ReplayEnd(LibraryFileOf(c.Program), lines.size(),
                                  std::string("the trace ends there, the program called ") + c.AfterTheCut);
        }
    } else {
        const auto mark = std::find_if(lines.begin(), lines.end(),
                                       [](const std::string& line) { return JournalOf(line).rfind("@StreamLost ", 0) == 0; });
        ASSERT_NE(mark, lines.end()) << traced.Trace;
        const std::size_t markLine = static_cast<std::size_t>(mark - lines.begin()) + 1;
        const std::string detail = JournalOf(*mark).substr(std::string("@StreamLost ").size());
        const std::uint64_t kept = std::stoull(detail);
        EXPECT_EQ(kept % 4096, 0u) << "whole reads kept: " << detail;
        EXPECT_EQ(detail, std::to_string(kept) + " bytes kept, then " + std::to_string(c.Limit - kept) +
                              " of a read's 4096; no read's bytes are kept from here");
        EXPECT_EQ(lost, std::vector<std::string>{"  line " + std::to_string(markLine) + ": " + JournalOf(*mark)});
        EXPECT_NE(mark + 1, lines.end());
        EXPECT_NE(JournalOf(*(mark + 1)).find(" | bytes not kept"), std::string::npos) << *(mark + 1);
        departure = ReplayEnd(LibraryFileOf(c.Program), markLine + 1,
                              "the trace kept no bytes of this read, which its tracer could not write");
    }
    const Outcome replayed = Replayed(c.Program, traced, ".replay");
    EXPECT_EQ(Departures(replayed), departure.empty() ? std::vector<std::string>{}
                                                      : std::vector<std::string>{departure});
}

const LimitCase kLimitCases[] = {
    {"ATraceCutWithinTheScan", "tablesweep", {{"SCAN_SLOT_US", "0"}}, 20000, "trace.txt", "StopBlockScan 7"},
    {"ADataFileCutWithinARead", "ifrecord", {{"CODEC_RATE", "0"}}, 100 * 4096 + 1000, "trace.txt.data", ""},
};

INSTANTIATE_TEST_SUITE_P(Limits, UnderASizeLimit, ::testing::ValuesIn(kLimitCases),
                         [](const auto& test) { return std::string(test.param.Name); });

}  // namespace
}  // namespace e2e
