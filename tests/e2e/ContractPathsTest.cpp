// The paths of the contract that the three programs never take, driven by
// contractpaths: calls that reach no receiver, forced results on them and on
// the pipelined calls, a second block scan, CodecRead outside any callback,
// a stream stopped by its own callback and a second stream started while
// that callback runs. Each run goes through the simulated library, through
// the tracer over it and through the replay of that trace, and each journal
// (the simulator's, the trace, the replay's) is held to what the contract
// says, whole where it is fixed.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "Expectations.h"
#include "FmBand.h"
#include "Harness.h"
#include "MediumWaveBand.h"
#include "TraceLines.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using Settings = std::vector<std::pair<std::string, std::string>>;
using Lines = std::vector<std::string>;

// Each stream delivers two callbacks' worth and falls silent, so that what a
// stream delivers is fixed, whenever it is stopped; a period (64 ms) longer
// than the first stream's callback runs on after its stop (30 ms), so that
// its thread, if the library let it run on beside the second stream's,
// would call it once more before the second stream is stopped.
const Settings kPace = {{"CODEC_LIMIT", "16384"}, {"CODEC_RATE", "128000"}};

// What the calls that reach the receiver answer under the forced results;
// the calls that reach none answer their own failures whatever is forced.
struct Forced {
    std::string Name;
    Settings Results;
    std::string SetPower = "1";
    std::string BlockScan = "1";
    std::string CodecStop = "1";
    std::string Close = "1";
    std::string SetFreq = "0";
    // The read with every place given, and whether it delivers its reading.
    std::string GetSS = "0";
    bool Delivers = true;
};

std::ostream& operator<<(std::ostream& out, const Forced& f) { return out << f.Name; }

constexpr std::uint32_t kFirstScan[] = {612000, 630000, 657000, 675000, 693000,
                                        710000, 729000, 750000, 774000, 790000};

std::vector<std::uint32_t> ScanFrequencies(int scan) {
    std::vector<std::uint32_t> frequencies;
    for (std::uint32_t i = 0; i < 10; ++i) frequencies.push_back(scan == 1 ? kFirstScan[i] : 600000 + 20000 * i);
    return frequencies;
}

std::string Levels(int scan) {
    std::string levels;
    for (const std::uint32_t frequency : ScanFrequencies(scan)) {
        levels += " " + std::to_string(sim::MediumWaveLevel(frequency, 1));
    }
    return levels;
}

const std::string kNoReceiver =
    ": SetPower 0, BlockScan 0, SetFreqPipelined 1, GetSSPipelined 1, CodecRead 0, CodecStop 0, CloseRadioDevice 0";

std::string Reading(const Forced& f) {
    if (!f.Delivers) return "SS=-99 RawSS=170 RSSI=-99 AGC=-99";
    const sim::FmReading band = sim::FmBandReading(88000000, 1);
    return "SS=" + std::to_string(band.SS) + " RawSS=" + std::to_string(band.RawSS) +
           " RSSI=" + std::to_string(band.RSSI) + " AGC=" + std::to_string(band.AGC);
}

Lines ExpectedLines(const Forced& f) {
    const auto scan = [&](int n) {
        return "Scan " + std::to_string(n) + ": BlockScan " + f.BlockScan + ", 10 of 10 slots:" + Levels(n) +
               ", StopBlockScan 1";
    };
    return {"Before open" + kNoReceiver,
            "OpenRadioDevice 7, SetPower " + f.SetPower,
            "Pipelined: SetFreqPipelined " + f.SetFreq + " " + f.SetFreq + ", GetSSPipelined without RawSS 2, "
                "GetSSPipelined " + f.GetSS + ": " + Reading(f),
            scan(1),
            scan(2),
            "Without a callback: CodecRead 0, CodecStart 1, CodecRead 0, CodecStop " + f.CodecStop,
            "Stream 1: CodecStart 1, 2 calls of its callback, CodecStop in it " + f.CodecStop + ", then CodecRead 0",
            "Stream 2: CodecStart 1, 2 calls of its callback, CodecStop " + f.CodecStop + ", then CodecRead 0",
            "CloseRadioDevice " + f.Close,
            "Once closed" + kNoReceiver,
            "The first stream's callback was called 0 times after it stopped its stream"};
}

Lines NoReceiverCalls(const std::string& handle) {
    return {"SetPower " + handle + " 1 -> 0",
            "BlockScan " + handle + " ptr 10 256 1000000 0 0 -> 0",
            "SetFreqPipelined " + handle + " 88000000 1 20 -> 1",
            "GetSSPipelined " + handle + " ptr ptr ptr ptr -> 1",
            "CodecRead " + handle + " ptr 4096 -> 0",
            "CodecStop " + handle + " -> 0",
            "CloseRadioDevice " + handle + " -> 0"};
}

const std::string kRead = "CodecRead 7 ptr 4096 -> ";
// A callback's reads: what one period made ready, then nothing.
const Lines kCallback = {"@CodecCallback", kRead + "4096", kRead + "4096", kRead + "0"};
// The checksum of a stream's bytes, as the journal has it: the same for
// both streams, which each begin the signal afresh.
const std::string kStreamSum = "<checksum>";

// The journal as the simulated library writes it, events and all; the time
// of @LastLevelWritten left out, and a stream's checksum as kStreamSum.
// modelled: the model's own @Reading is in it (not the replay's).
Lines ExpectedJournal(const Forced& f, bool modelled) {
    const auto scan = [&] {
        return Lines{"BlockScan 7 ptr 10 256 1000000 0 0 -> " + f.BlockScan, "@LastLevelWritten", "@ScanComplete",
                     "StopBlockScan 7 -> 1"};
    };
    const Lines delivered = {"@CodecDelivered 16384 " + kStreamSum};
    Lines reading;
    if (modelled && f.Delivers) reading.push_back("@Reading 88000000 " + Reading(f));
    return Concat({{"@Load"},
                   NoReceiverCalls("0"),
                   {"OpenRadioDevice 0 -> 7", "SetPower 7 1 -> " + f.SetPower,
                    "SetFreqPipelined 7 88000000 1 20 -> " + f.SetFreq,
                    "SetFreqPipelined 7 88100000 0 3 -> " + f.SetFreq, "GetSSPipelined 7 ptr null ptr ptr -> 2",
                    "GetSSPipelined 7 ptr ptr ptr ptr -> " + f.GetSS},
                   reading,
                   scan(),
                   scan(),
                   {kRead + "0", "CodecStart 7 null null -> 1", kRead + "0", "@CodecDelivered 0 cbf29ce484222325",
                    "CodecStop 7 -> " + f.CodecStop},
                   // Stopped by its own callback, on the library's thread.
                   {"CodecStart 7 ptr ptr -> 1"},
                   kCallback,
                   kCallback,
                   delivered,
                   {"CodecStop 7 -> " + f.CodecStop, kRead + "0"},
                   {"CodecStart 7 ptr ptr -> 1"},
                   kCallback,
                   kCallback,
                   delivered,
                   {"CodecStop 7 -> " + f.CodecStop, kRead + "0", "CloseRadioDevice 7 -> " + f.Close},
                   NoReceiverCalls("7")});
}

// The journal's lines as ExpectedJournal has them, and the checksum of the
// streams found on the way; the end (@Unload, or @Exit under the tracer,
// which keeps the library loaded) apart.
struct Journaled {
    Lines Entries;
    std::set<std::string> Sums;
    std::string End;
};

Journaled ReadJournalOf(const Outcome& outcome) {
    Journaled journaled;
    const std::regex lastLevel("^@LastLevelWritten [0-9]+$");
    const std::regex delivered("^@CodecDelivered 16384 ([0-9a-f]{16})$");
    std::istringstream text(ReadFile(outcome.Folder / "journal.txt"));
    for (std::string line; std::getline(text, line);) {
        std::smatch sum;
        if (std::regex_match(line, lastLevel)) line = "@LastLevelWritten";
        if (std::regex_match(line, sum, delivered)) {
            journaled.Sums.insert(sum[1]);
            line = "@CodecDelivered 16384 " + kStreamSum;
        }
        journaled.Entries.push_back(line);
    }
    if (!journaled.Entries.empty()) {
        journaled.End = journaled.Entries.back();
        journaled.Entries.pop_back();
    }
    return journaled;
}

// The CodecRead lines' extras, in the trace's order: what each delivered
// since its stream's CodecStart, and which were made outside a callback.
Lines ExpectedReads() {
    const std::string outside = ", outside a callback";
    const Lines stream = {"delivered 4096",  "delivered 8192",  "delivered 8192",
                          "delivered 12288", "delivered 16384", "delivered 16384"};
    return Concat({{"delivered 0" + outside, "delivered 0" + outside, "delivered 0" + outside},
                   stream,
                   {"delivered 16384" + outside},
                   stream,
                   {"delivered 16384" + outside, "delivered 16384" + outside}});
}

// Each scan's levels, "slot level" in the slots' order, as the trace's
// watch saw them between its BlockScan and StopBlockScan.
std::vector<Lines> WatchedScans(const std::vector<TraceLine>& trace) {
    std::vector<Lines> scans;
    bool scanning = false;
    for (const TraceLine& line : trace) {
        if (line.Journal.rfind("BlockScan 7 ", 0) == 0 && line.Journal.back() != '0') {
            scans.emplace_back();
            scanning = true;
        }
        if (line.Journal.rfind("StopBlockScan ", 0) == 0) scanning = false;
        if (!line.IsLevel()) continue;
        EXPECT_TRUE(scanning) << "a level outside a scan: " << line.Text;
        if (!scans.empty()) scans.back().push_back(line.Journal.substr(11));
    }
    for (Lines& scan : scans) {
        std::sort(scan.begin(), scan.end(), [](const std::string& a, const std::string& b) {
            return std::stoul(a) < std::stoul(b);
        });
    }
    return scans;
}

std::vector<Lines> ExpectedScans() {
    std::vector<Lines> scans;
    for (const int scan : {1, 2}) {
        scans.emplace_back();
        const std::vector<std::uint32_t> frequencies = ScanFrequencies(scan);
        for (std::size_t slot = 0; slot < frequencies.size(); ++slot) {
            scans.back().push_back(std::to_string(slot) + " " +
                                   std::to_string(sim::MediumWaveLevel(frequencies[slot], 1)));
        }
    }
    return scans;
}

// The trace of the traced run: its calls are the simulator's, its reads say
// what they delivered, its levels are every slot of both scans, its data
// file holds both streams' bytes.
void ExpectTraceHolds(const Outcome& traced, const Forced& f, const std::string& sum) {
    const std::vector<TraceLine> trace = ParseTrace(traced.Trace);
    ASSERT_GE(trace.size(), 2u);
    EXPECT_EQ(trace.front().Journal, "@Loaded " + ProgramPath(traced.Folder / "maker" / "vkq210api.dll"));
    EXPECT_EQ(trace.back().Journal, "@Unloaded");
    EXPECT_EQ(Where(trace, [](const TraceLine& line) { return line.IsEvent(); }).size(), 2u);

    Lines calls;
    for (const std::string& line : ExpectedJournal(f, false)) {
        if (line.front() != '@') calls.push_back(line);
    }
    const auto callLines = Where(trace, [](const TraceLine& line) { return line.IsCall(); });
    EXPECT_EQ(JournalsOf(callLines), calls);
    Lines reads;
    for (const TraceLine& line : callLines) {
        if (line.Journal.rfind("CodecRead ", 0) == 0) reads.push_back(line.Extra);
    }
    EXPECT_EQ(reads, ExpectedReads());
    EXPECT_EQ(WatchedScans(trace), ExpectedScans());

    // The callbacks ran on threads of the library's, and the first stream's
    // own CodecStop on its callback's thread.
    const auto callbacks = Where(trace, [](const TraceLine& line) { return line.IsCallback(); });
    ASSERT_EQ(callbacks.size(), 4u);
    const std::string program = trace[1].Thread;
    const auto stop = std::find_if(callLines.begin(), callLines.end(), [&](const TraceLine& line) {
        return line.Journal.rfind("CodecStop 7 ", 0) == 0 && line.Thread != program;
    });
    ASSERT_NE(stop, callLines.end()) << "no CodecStop on the library's thread";
    EXPECT_EQ(stop->Thread, callbacks[1].Thread);
    EXPECT_NE(callbacks[0].Thread, program);

    const std::string data = ReadFile(traced.Folder / "trace.txt.data");
    ASSERT_EQ(data.size(), 32768u);
    EXPECT_TRUE(data.substr(0, 16384) == data.substr(16384)) << "each stream begins the signal afresh";
    EXPECT_EQ(ChecksumOf(data.substr(0, 16384)), sum);
}

// A run that replays the traced run's trace, planted in its folder.
Run Replaying(const Outcome& traced) {
    const std::string trace = traced.Trace;
    const std::string data = ReadFile(traced.Folder / "trace.txt.data");
    return {.Program = "contractpaths",
            .Settings = {{"REPLAY", "replayed.txt"}},
            .Prepare =
                [trace, data](const fs::path& folder) {
                    std::ofstream(folder / "replayed.txt", std::ios::binary) << trace;
                    std::ofstream(folder / "replayed.txt.data", std::ios::binary) << data;
                },
            .FolderSuffix = ".replayed"};
}

class ContractPaths : public ::testing::TestWithParam<Forced> {};

TEST_P(ContractPaths, HoldThroughTheSimulatorTheTracerAndTheReplay) {
    const Forced& f = GetParam();
    Settings settings = kPace;
    settings.insert(settings.end(), f.Results.begin(), f.Results.end());
    const Outcome direct = RunProgram({.Program = "contractpaths", .Settings = settings});
    const Outcome traced =
        RunProgram({.Program = "contractpaths", .Settings = settings, .Traced = true, .FolderSuffix = ".traced"});
    ASSERT_FALSE(traced.TimedOut);
    const Outcome replayed = RunProgram(Replaying(traced));

    const struct {
        const char* Name;
        const Outcome& Run;
        bool Modelled;
        std::string End;
    } runs[] = {{"simulated", direct, true, "@Unload"},
                {"traced", traced, true, "@Exit"},
                {"replayed", replayed, false, "@Unload"}};
    std::set<std::string> sums;
    for (const auto& run : runs) {
        SCOPED_TRACE(run.Name);
        ExpectOrderlyEnd(run.Run);
        EXPECT_EQ(run.Run.Lines, ExpectedLines(f));
        const Journaled journaled = ReadJournalOf(run.Run);
        EXPECT_EQ(journaled.Entries, ExpectedJournal(f, run.Modelled));
        EXPECT_EQ(journaled.End, run.End);
        sums.insert(journaled.Sums.begin(), journaled.Sums.end());
    }
    ASSERT_EQ(sums.size(), 1u) << "the streams' bytes differ between the runs, or between the streams";
    ExpectTraceHolds(traced, f, *sums.begin());
}

const Forced kForced[] = {
    {"AsItIs", {}},
    // A forced result is what the receiver answers: each takes the place of
    // the answer of a call that reaches it, and of no other. A pipelined
    // call failed by force hands over nothing: the read after two of them
    // finds the pipeline as empty as it was.
    {"ForcedAnswers",
     {{"RESULT_SetPower", "0x100"},
      {"RESULT_BlockScan", "0x100"},
      {"RESULT_CodecStop", "5"},
      {"RESULT_CloseRadioDevice", "6"},
      {"RESULT_SetFreqPipelined", "9"}},
     "256", "256", "5", "6", "9", "3", false},
    // A read failed by force delivers nothing and journals no reading.
    {"ForcedReading", {{"RESULT_GetSSPipelined", "9"}}, "1", "1", "1", "1", "0", "9", false},
};

INSTANTIATE_TEST_SUITE_P(Scenarios, ContractPaths, ::testing::ValuesIn(kForced),
                         [](const auto& test) { return test.param.Name; });

}  // namespace
}  // namespace e2e
