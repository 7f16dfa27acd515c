// ifrecord end to end, and through it the simulated codec stream: the lines,
// the calls, and a file that holds exactly what the library delivered.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <fstream>
#include <limits>

#include "Expectations.h"
#include "Harness.h"
#include "TraceLines.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using Settings = std::vector<std::pair<std::string, std::string>>;

constexpr std::uint64_t kRecordingLength = 1280000;
constexpr std::uint64_t kAnyLength = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint64_t kBufferSize = 4096;

const std::string kStarted = "Codec streaming properly started!";
const std::string kStartFailed = "Codec streaming couldn't be started!";
const std::string kOpenFailed = "Error while opening the output file";
const std::string kRefused =
    "Detected receiver is not connected through USB and codec functions are not available";
const std::string kMissingEntryPoint =
    "Not all needed API function not found. Please update the VK-Q210 software!";
const std::string kIncomplete =
    "Not all data could be written to the output file; the recording is incomplete";
// In an expected line, stands for any number.
const std::string kAnyNumber = "<n>";

std::string NotGrownBeyond(const std::string& bytes) {
    return "The output file has not grown beyond " + bytes +
           " bytes for 10 seconds; the recording is given up";
}

// The journal's calls other than the many CodecReads, as "Name arg ... -> result".
const std::vector<std::string> kOpenAndInfo = {"OpenRadioDevice 0 -> 7", "GetInfo 7 ptr 42 -> 1"};
const std::vector<std::string> kSetUpCalls = {"SetPower 7 1 -> 1", "SetAtten 7 0 -> 1",
                                              "SetAGC 7 3 -> 1"};
const std::vector<std::string> kStreamCalls = {"CodecStart 7 ptr ptr -> 1", "CodecStop 7 -> 1"};
const std::vector<std::string> kCloseCall = {"CloseRadioDevice 7 -> 1"};
const std::vector<std::string> kRecordingCalls =
    Concat({kOpenAndInfo, kSetUpCalls, kStreamCalls, kCloseCall});

const std::string kEarlierRecording = "an earlier recording\n";

// What stands as "IF.pcm" in the run folder before the program starts.
enum class Planted {
    Nothing,
    EarlierRecording,
    Directory,  // can't be opened for writing, even by root
    FullDisk,   // a link to /dev/full: every write out of the buffer fails
    Pipe,       // a FIFO with a reader: the stream has no position to tell
};

// What "IF.pcm" holds afterwards.
enum class Afterwards {
    Delivered,         // exactly the bytes the library delivered
    EarlierRecording,  // untouched
    Empty,
    NoFile,
    NotLookedAt,  // the directory or /dev/full
    NothingReceived,  // by the FIFO's reader
};

const std::vector<std::string> kWholeRecording = Concat({kSetUpDone, {kStarted}, kClosed});

std::vector<std::string> GivenUp(const std::string& line) {
    return Concat({kSetUpDone, {kStarted, line}, kClosed});
}

// A write that fails ends the wait at once.
const std::vector<std::string> kDiskFull = Concat({kSetUpDone, {kStarted, kIncomplete}, kClosed});

// A whole recording unless said otherwise.
struct Case {
    std::string Name;
    Settings Scenario;  // on top of a stream as fast as possible
    Planted Before = Planted::Nothing;
    std::vector<std::string> Lines = kWholeRecording;
    std::vector<std::string> Calls = kRecordingCalls;
    Afterwards After = Afterwards::Delivered;
    // Bytes the library delivered in all.
    std::uint64_t MinLength = kRecordingLength;
    std::uint64_t MaxLength = kAnyLength;
    // The CodecRead results, over and over; empty when they are not the point.
    std::vector<std::uint64_t> Reads = {};
    std::string Library = kDefaultLibrary;
    // Why a Windows build under Wine can't show the case; empty when it can.
    std::string NotOnWindows = "";
};

std::ostream& operator<<(std::ostream& out, const Case& c) { return out << c.Name; }

// Equal line by line, kAnyNumber in an expected line matching a run of digits.
bool LineMatches(const std::string& expected, const std::string& actual) {
    const auto any = expected.find(kAnyNumber);
    if (any == std::string::npos) return expected == actual;
    const std::string before = expected.substr(0, any);
    const std::string after = expected.substr(any + kAnyNumber.size());
    if (actual.size() <= before.size() + after.size()) return false;
    if (actual.compare(0, before.size(), before) != 0) return false;
    if (actual.compare(actual.size() - after.size(), after.size(), after) != 0) return false;
    const std::string number =
        actual.substr(before.size(), actual.size() - before.size() - after.size());
    return number.find_first_not_of("0123456789") == std::string::npos;
}

void ExpectLines(const std::vector<std::string>& actual, const std::vector<std::string>& expected) {
    bool same = actual.size() == expected.size();
    for (std::size_t i = 0; same && i < actual.size(); ++i) {
        same = LineMatches(expected[i], actual[i]);
    }
    EXPECT_TRUE(same) << ::testing::PrintToString(actual) << "\nexpected\n"
                      << ::testing::PrintToString(expected);
}

std::vector<std::string> CallsBesideCodecRead(const Journal& journal) {
    Journal calls;
    for (const JournalEntry& entry : journal) {
        if (entry.Name != "CodecRead") calls.push_back(entry);
    }
    return Rendered(calls);
}

// What the journal shows of the codec stream.
struct StreamRecord {
    // The CodecRead results of each call of the callback, in order.
    std::vector<std::vector<std::uint64_t>> CallbackCalls;
    bool Stopped = false;  // "@CodecDelivered" came
    std::uint64_t DeliveredBytes = 0;
    std::string DeliveredChecksum;
    std::vector<std::string> Faults;
};

StreamRecord StreamOf(const Journal& journal) {
    StreamRecord stream;
    for (const JournalEntry& entry : journal) {
        if (entry.Name == "@CodecDelivered") {
            stream.Stopped = true;
            if (entry.Arguments.size() == 2) {
                stream.DeliveredBytes = std::stoull(entry.Arguments[0]);
                stream.DeliveredChecksum = entry.Arguments[1];
            }
        } else if (entry.Name == "@CodecCallback" || entry.Name == "CodecRead") {
            if (stream.Stopped) stream.Faults.push_back(entry.Name + " after the stream stopped");
            if (entry.Name == "@CodecCallback") {
                stream.CallbackCalls.emplace_back();
            } else if (stream.CallbackCalls.empty()) {
                stream.Faults.push_back("CodecRead outside the callback");
            } else {
                if (entry.Arguments != std::vector<std::string>{"7", "ptr", "4096"}) {
                    stream.Faults.push_back(
                        "CodecRead without the handle and the 4096-byte buffer");
                }
                stream.CallbackCalls.back().push_back(std::stoull(entry.Result));
            }
        }
    }
    return stream;
}

// Every call of the callback reads until the first 0, or until a result
// larger than its buffer; what reached the program adds up to what the
// library counted as delivered.
void ExpectDrainedCalls(const StreamRecord& stream) {
    EXPECT_EQ(stream.Faults, std::vector<std::string>{});
    std::uint64_t received = 0;
    for (std::size_t call = 0; call < stream.CallbackCalls.size(); ++call) {
        const std::vector<std::uint64_t>& reads = stream.CallbackCalls[call];
        ASSERT_FALSE(reads.empty()) << "call " << call << " of the callback read nothing";
        for (std::size_t read = 0; read + 1 < reads.size(); ++read) {
            ASSERT_TRUE(reads[read] != 0 && reads[read] <= kBufferSize)
                << "call " << call << " read on after a result of " << reads[read];
            received += reads[read];
        }
        ASSERT_TRUE(reads.back() == 0 || reads.back() > kBufferSize)
            << "call " << call << " returned after a result of " << reads.back();
    }
    EXPECT_EQ(received, stream.DeliveredBytes);
}

void ExpectHoldsWhatWasDelivered(const std::string& bytes, const StreamRecord& stream) {
    EXPECT_EQ(bytes.size(), stream.DeliveredBytes);
    EXPECT_EQ(ChecksumOf(bytes), stream.DeliveredChecksum);
}

void ExpectReadPattern(const StreamRecord& stream, const std::vector<std::uint64_t>& pattern) {
    std::vector<std::uint64_t> reads;
    for (const auto& call : stream.CallbackCalls) {
        reads.insert(reads.end(), call.begin(), call.end());
    }
    ASSERT_FALSE(reads.empty());
    for (std::size_t i = 0; i < reads.size(); ++i) {
        ASSERT_EQ(reads[i], pattern[i % pattern.size()]) << "read " << i;
    }
}

class IfRecord : public ::testing::TestWithParam<Case> {};

TEST_P(IfRecord, WritesTheLinesMakesTheCallsAndKeepsWhatWasDelivered) {
    const Case& c = GetParam();
    if (RunsOnWindows() && !c.NotOnWindows.empty()) GTEST_SKIP() << c.NotOnWindows;
    Settings scenario = {{"CODEC_RATE", "0"}};
    scenario.insert(scenario.end(), c.Scenario.begin(), c.Scenario.end());
    FifoReader pipe;
    const auto plant = [&](const fs::path& folder) {
        const fs::path file = folder / "IF.pcm";
        switch (c.Before) {
            case Planted::Nothing:
                break;
            case Planted::EarlierRecording:
                std::ofstream(file, std::ios::binary) << kEarlierRecording;
                break;
            case Planted::Directory:
                fs::create_directory(file);
                break;
            case Planted::FullDisk:
                fs::create_symlink("/dev/full", file);
                break;
            case Planted::Pipe:
                pipe.Plant(folder / "IF.pcm", folder / "IF.pcm.received");
                break;
        }
    };
    const Outcome outcome = RunProgram(
        {.Program = "ifrecord", .Library = c.Library, .Settings = scenario, .Prepare = plant});
    const std::string received = pipe.Received();

    ExpectOrderlyEnd(outcome);
    ExpectLines(outcome.Lines, c.Lines);
    EXPECT_EQ(CallsBesideCodecRead(outcome.Calls), c.Calls);

    const StreamRecord stream = StreamOf(outcome.Calls);
    const bool started =
        std::find(c.Calls.begin(), c.Calls.end(), kStreamCalls.front()) != c.Calls.end();
    EXPECT_EQ(stream.Stopped, started);
    if (started) {
        ExpectDrainedCalls(stream);
        EXPECT_GE(stream.DeliveredBytes, c.MinLength);
        EXPECT_LE(stream.DeliveredBytes, c.MaxLength);
        if (!c.Reads.empty()) ExpectReadPattern(stream, c.Reads);
    } else {
        EXPECT_TRUE(stream.CallbackCalls.empty()) << "the callback ran without a stream";
    }

    const fs::path file = outcome.Folder / "IF.pcm";
    switch (c.After) {
        case Afterwards::Delivered:
            ExpectHoldsWhatWasDelivered(c.Before == Planted::Pipe ? received : ReadFile(file),
                                        stream);
            break;
        case Afterwards::EarlierRecording:
            EXPECT_EQ(ReadFile(file), kEarlierRecording);
            break;
        case Afterwards::Empty:
            EXPECT_TRUE(fs::is_regular_file(file));
            EXPECT_EQ(fs::file_size(file), 0u);
            break;
        case Afterwards::NoFile:
            EXPECT_FALSE(fs::exists(file));
            break;
        case Afterwards::NothingReceived:
            EXPECT_EQ(received, "");
            break;
        case Afterwards::NotLookedAt:
            break;
    }
}

const Case kCases[] = {
    // 4096-byte chunks reach the length with the 313th: the file keeps all
    // of it, and whatever came before CodecStop returned.
    {.Name = "EverythingSucceeds", .MinLength = 313 * 4096, .Reads = {4096, 4096, 0}},
    {.Name = "AnEarlierRecordingIsReplaced", .Before = Planted::EarlierRecording},
    {.Name = "LandsExactlyOnTheLength",
     .Scenario = {{"CODEC_CHUNKS", "4000"}, {"CODEC_LIMIT", "1280000"}},
     .MaxLength = kRecordingLength},
    {.Name = "OneByteShortOfTheLength",
     .Scenario = {{"CODEC_CHUNKS", "4000"}, {"CODEC_LIMIT", "1279999"}},
     .Lines = GivenUp(NotGrownBeyond("1279999")),
     .MinLength = kRecordingLength - 1,
     .MaxLength = kRecordingLength - 1},
    // A limit beyond 32 bits is no limit for this recording.
    {.Name = "LimitBeyond32Bits", .Scenario = {{"CODEC_LIMIT", "4295000000"}}},
    {.Name = "StreamStallsHalfway",
     .Scenario = {{"CODEC_LIMIT", "500000"}},
     .Lines = GivenUp(NotGrownBeyond("500000")),
     .MinLength = 500000,
     .MaxLength = 500000},
    {.Name = "NothingEverArrives",
     .Scenario = {{"CODEC_LIMIT", "0"}},
     .Lines = GivenUp(NotGrownBeyond("0")),
     .MinLength = 0,
     .MaxLength = 0},
    {.Name = "EveryCodecReadForcedToZero",
     .Scenario = {{"RESULT_CodecRead", "0"}},
     .Lines = GivenUp(NotGrownBeyond("0")),
     .MinLength = 0,
     .MaxLength = 0,
     .Reads = {0}},
    {.Name = "FourThousandNinetySixTwiceThenFiveHundredTwelve",
     .Scenario = {{"CODEC_CHUNKS", "4096,4096,512,0"}},
     .Reads = {4096, 4096, 512, 0}},
    {.Name = "FirstReadOfACallGivesZero",
     .Scenario = {{"CODEC_CHUNKS", "0,4096,4096"}},
     .Reads = {0, 4096, 4096}},
    {.Name = "ResultOneAboveTheBuffer",
     .Scenario = {{"CODEC_CHUNKS", "4096,4097,4096,0"}},
     .Reads = {4096, 4097, 4096, 0}},
    // A program that took the result as signed would see it as negative.
    {.Name = "ResultWithTheTopBitSet",
     .Scenario = {{"CODEC_CHUNKS", "4096,0x80000000,4096,0"}},
     .Reads = {4096, 0x80000000u, 4096, 0}},
    {.Name = "NotOnUsb",
     .Scenario = {{"IDTEXT", "M7SERv1.4 VK-Q210"}},
     .Before = Planted::EarlierRecording,
     .Lines = Concat({{kRefused}, kClosed}),
     .Calls = Concat({kOpenAndInfo, kCloseCall}),
     .After = Afterwards::EarlierRecording},
    {.Name = "CodecStartFails",
     .Scenario = {{"RESULT_CodecStart", "0"}},
     .Before = Planted::EarlierRecording,
     .Lines = Concat({kSetUpDone, {kStartFailed}, kClosed}),
     .Calls = Concat({kOpenAndInfo, kSetUpCalls, {"CodecStart 7 ptr ptr -> 0"}, kCloseCall}),
     .After = Afterwards::Empty},
    {.Name = "OutputFileCantBeCreated",
     .Before = Planted::Directory,
     .Lines = Concat({kSetUpDone, {kOpenFailed}, kClosed}),
     .Calls = Concat({kOpenAndInfo, kSetUpCalls, kCloseCall}),
     .After = Afterwards::NotLookedAt},
    // The first write fails: the recording ends, and is said to be
    // incomplete.
    {.Name = "DiskFull",
     .Before = Planted::FullDisk,
     .Lines = kDiskFull,
     .After = Afterwards::NotLookedAt,
     .MinLength = 0},
    // One chunk the size of the stream's buffer goes straight to the disk and
    // fails there, leaving nothing for the close to fail on.
    {.Name = "DiskFullForTheOnlyChunk",
     .Scenario = {{"CODEC_LIMIT", "4096"}},
     .Before = Planted::FullDisk,
     .Lines = kDiskFull,
     .After = Afterwards::NotLookedAt,
     .MinLength = 4096,
     .MaxLength = 4096},
    // A small chunk waits in the stream's buffer: the write succeeds, the
    // stream falls silent and is given up, and the close fails.
    {.Name = "DiskFullWhenClosing",
     .Scenario = {{"CODEC_CHUNKS", "2048"}, {"CODEC_LIMIT", "2048"}},
     .Before = Planted::FullDisk,
     .Lines = Concat({kSetUpDone, {kStarted, NotGrownBeyond("2048"), kIncomplete}, kClosed}),
     .After = Afterwards::NotLookedAt,
     .MinLength = 2048,
     .MaxLength = 2048,
     .NotOnWindows = "the Windows runtime's close reports no failure of a last write to /dev/full"},
    // A FIFO has no position to tell how far the recording has come: it is
    // refused as it stands, before the stream starts, and its reader gets
    // nothing.
    {.Name = "AFifoIsRefused",
     .Before = Planted::Pipe,
     .Lines = Concat({kSetUpDone, {kOpenFailed}, kClosed}),
     .Calls = Concat({kOpenAndInfo, kSetUpCalls, kCloseCall}),
     .After = Afterwards::NothingReceived},
    {.Name = "SetUpFails",
     .Scenario = {{"RESULT_SetPower", "0"}},
     .Lines = Concat(
         {{"The device failed to turn ON", "The attenuator is OFF", "The AGC is FAST", kStarted},
          kClosed}),
     .Calls = Concat({kOpenAndInfo,
                      {"SetPower 7 1 -> 0", "SetAtten 7 0 -> 1", "SetAGC 7 3 -> 1"},
                      kStreamCalls,
                      kCloseCall})},
    {.Name = "CloseFails",
     .Scenario = {{"RESULT_CloseRadioDevice", "0"}},
     .Lines = Concat({kSetUpDone, {kStarted}, kCloseFailed}),
     .Calls = Concat({kOpenAndInfo, kSetUpCalls, kStreamCalls, {"CloseRadioDevice 7 -> 0"}})},
    {.Name = "NoLibrary",
     .Lines = {"VKQ210API.DLL not found !"},
     .Calls = {},
     .After = Afterwards::NoFile,
     .Library = ""},
    {.Name = "LibraryWithoutCodecRead",
     .Lines = {kMissingEntryPoint},
     .Calls = {},
     .After = Afterwards::NoFile,
     .Library = "no-codecread"},
};

INSTANTIATE_TEST_SUITE_P(Cases, IfRecord, ::testing::ValuesIn(kCases),
                         [](const auto& test) { return test.param.Name; });

TEST(IfRecordTiming, DefaultStreamTakesAFewSeconds) {
    const Outcome outcome = RunProgram({.Program = "ifrecord"});

    ExpectOrderlyEnd(outcome);
    EXPECT_EQ(outcome.Lines, kWholeRecording);
    const StreamRecord stream = StreamOf(outcome.Calls);
    ExpectDrainedCalls(stream);
    const std::string bytes = ReadFile(outcome.Folder / "IF.pcm");
    EXPECT_GE(bytes.size(), kRecordingLength);
    ExpectHoldsWhatWasDelivered(bytes, stream);
    EXPECT_GE(outcome.Elapsed, std::chrono::seconds(2));
    EXPECT_LT(outcome.Elapsed, std::chrono::seconds(10));
}

// When a line had come whole through the pipe, from the start of the run.
std::chrono::microseconds ArrivalOf(const Outcome& outcome, const std::string& line) {
    std::string received;
    for (const auto& [at, chunk] : outcome.Chunks) {
        received += chunk;
        const auto found = received.find(line);
        if (found != std::string::npos && received.find('\n', found + line.size()) != std::string::npos) {
            return at;
        }
    }
    return std::chrono::microseconds::max();
}

// The first write to a full disk fails, and the program says so at once, not
// after waiting out its patience.
TEST(IfRecordTiming, AFullDiskIsReportedAtOnce) {
    const Outcome outcome = RunProgram(
        {.Program = "ifrecord",
         .Prepare = [](const fs::path& folder) { fs::create_symlink("/dev/full", folder / "IF.pcm"); },
         .ThroughPipe = true});

    ExpectOrderlyEnd(outcome);
    EXPECT_EQ(outcome.Lines, kDiskFull);
    const auto started = ArrivalOf(outcome, kStarted);
    const auto reported = ArrivalOf(outcome, kIncomplete);
    ASSERT_NE(reported, std::chrono::microseconds::max());
    EXPECT_LT(reported - started, std::chrono::seconds(1));
}

// A write beyond the file-size limit (ulimit -f) fails as on a full disk, and
// the run ends the same way, with the receiver released; the signal the
// system sends for it ends nothing.
TEST(IfRecordLimits, AFileSizeLimitEndsTheRecordingAsAFullDiskDoes) {
    if (RunsOnWindows()) GTEST_SKIP() << "a file-size limit is POSIX's; Windows has none to raise";
    constexpr std::uint64_t kLimit = 500 * 512;
    const Outcome outcome = RunProgram({.Program = "ifrecord", .FileSizeLimit = kLimit});

    ExpectOrderlyEnd(outcome);
    EXPECT_EQ(outcome.Lines, kDiskFull);
    EXPECT_EQ(CallsBesideCodecRead(outcome.Calls), kRecordingCalls);
    const std::uintmax_t size = fs::file_size(outcome.Folder / "IF.pcm");
    EXPECT_GT(size, 0u);
    EXPECT_LE(size, kLimit);
}

// One recording per file: a second ifrecord started in the same folder while
// the first records is refused before it empties or writes anything, and the
// first recording stays whole. A stream of 128000 bytes a second: 10 s.
const Settings kSlowStream = {{"CODEC_RATE", "128000"}};

// A run that recorded all it should into the file.
void ExpectWholeRecording(const Outcome& outcome, const fs::path& file) {
    ExpectOrderlyEnd(outcome);
    EXPECT_EQ(outcome.Lines, kWholeRecording);
    const StreamRecord stream = StreamOf(outcome.Calls);
    ExpectDrainedCalls(stream);
    ExpectHoldsWhatWasDelivered(ReadFile(file), stream);
}

// A slow recording, with another run made half a second into it, given the
// recording's folder.
Outcome RecordingBeside(const std::function<void(const fs::path&)>& other) {
    fs::path sharedFolder;
    return RunProgram({.Program = "ifrecord",
                       .Settings = kSlowStream,
                       .Interrupts = {{.AfterLine = kStarted,
                                       .Signal = 0,
                                       .Delay = std::chrono::milliseconds(500),
                                       .Action = [&] { other(sharedFolder); }}},
                       .Prepare = [&](const fs::path& folder) { sharedFolder = folder; }});
}

TEST(IfRecordOnePerFile, ASecondRecorderIsRefusedAndTheFirstStaysWhole) {
    Outcome second;
    const Outcome first = RecordingBeside([&](const fs::path& folder) {
        second = RunProgram({.Program = "ifrecord", .FolderSuffix = ".second", .WorkingFolder = folder});
    });

    ExpectOrderlyEnd(second);
    EXPECT_EQ(second.Lines, Concat({kSetUpDone, {kOpenFailed}, kClosed}));
    EXPECT_EQ(CallsBesideCodecRead(second.Calls), Concat({kOpenAndInfo, kSetUpCalls, kCloseCall}));

    ExpectWholeRecording(first, first.Folder / "IF.pcm");
    ASSERT_EQ(first.InterruptedAt.size(), 1u);
    EXPECT_GT(first.Elapsed, first.InterruptedAt.front() + second.Elapsed)
        << "the second run ended while the first was recording";
}

// Nor do a trace and a recording share a file. A trace that the tracer
// writes into IF.pcm is refused as the recording's file, as another run's
// recording is, and holds the run's whole trace, nothing else...
TEST(IfRecordOnePerFile, ATraceInTheRecordingsPlaceIsRefusedAndStaysWhole) {
    const Outcome outcome =
        RunProgram({.Program = "ifrecord", .Traced = true, .Environment = {{"VKTRACE_JOURNAL", "IF.pcm"}}});

    ExpectOrderlyEnd(outcome);
    EXPECT_EQ(outcome.Lines, Concat({kSetUpDone, {kOpenFailed}, kClosed}));
    const std::vector<std::string> calls = Concat({kOpenAndInfo, kSetUpCalls, kCloseCall});
    EXPECT_EQ(CallsBesideCodecRead(outcome.Calls), calls);
    const std::vector<TraceLine> trace = ParseTrace(ReadFile(outcome.Folder / "IF.pcm"));
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(trace.front().Journal.rfind("@Loaded ", 0), 0u);
    EXPECT_EQ(trace.back().Journal, "@Unloaded");
    EXPECT_EQ(JournalsOf(Where(trace, [](const TraceLine& line) { return line.IsCall(); })), calls);
}

// ...and a recording refuses a tracer that names it as its trace: the trace
// goes to standard error, and the recording stays whole.
TEST(IfRecordOnePerFile, ARecordingIsNoTracersFile) {
    Outcome traced;
    const Outcome recording = RecordingBeside([&](const fs::path& folder) {
        traced = RunProgram({.Program = "stepsweep",
                             .Settings = {{"TUNE_US", "0"}},
                             .Traced = true,
                             .Environment = {{"VKTRACE_JOURNAL", ProgramPath(folder / "IF.pcm")}},
                             .FolderSuffix = ".traced"});
    });

    ExpectWholeRecording(recording, recording.Folder / "IF.pcm");
    EXPECT_FALSE(traced.TimedOut);
    EXPECT_EQ(traced.ExitCode, 0);
    ASSERT_FALSE(traced.Lines.empty());
    EXPECT_EQ(traced.Lines.back(), "The device is closed properly");
    const std::size_t said = traced.Errors.find('\n');
    ASSERT_NE(said, std::string::npos) << "nothing on standard error";
    EXPECT_EQ(traced.Errors.substr(0, said),
              "tracing vkq250api.dll: VKTRACE_JOURNAL=" + ShownInAMessage(ProgramPath(recording.Folder / "IF.pcm")) +
                  " could not be opened; the trace goes to standard error");
    const std::vector<TraceLine> trace = ParseTrace(traced.Errors.substr(said + 1));
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(trace.back().Journal, "@Unloaded");
}

// What keeps a second recorder out dies with the first: a recording killed
// halfway blocks no later run in its folder.
TEST(IfRecordOnePerFile, AKilledRecordingLeavesNothingThatRefusesTheNext) {
    const Outcome killed = RunProgram(
        {.Program = "ifrecord",
         .Settings = kSlowStream,
         .Interrupts = {{.AfterLine = kStarted,
                         .Signal = SIGKILL,
                         .Delay = std::chrono::milliseconds(500),
                         .ProgramOnly = true}}});
    ASSERT_EQ(killed.InterruptedAt.size(), 1u);
    ASSERT_GT(fs::file_size(killed.Folder / "IF.pcm"), 0u) << "killed while recording";

    const Outcome next =
        RunProgram({.Program = "ifrecord", .FolderSuffix = ".next", .WorkingFolder = killed.Folder});

    ExpectWholeRecording(next, killed.Folder / "IF.pcm");
}

// Three silences of 4 s each, 12 s in all: each is shorter than the
// patience, which counts from the last growth, so the recording completes.
// Each leaves 6 s of the 10 s patience to a machine (or Wine) that is slow
// for seconds.
TEST(IfRecordTiming, AStreamThatPausesAndGoesOnCompletes) {
    const Outcome outcome = RunProgram(
        {.Program = "ifrecord",
         .Settings = {{"CODEC_RATE", "0"}, {"CODEC_PAUSE", "320000:4000,640000:4000,960000:4000"}}});

    ExpectOrderlyEnd(outcome);
    EXPECT_EQ(outcome.Lines, kWholeRecording);
    const StreamRecord stream = StreamOf(outcome.Calls);
    ExpectDrainedCalls(stream);
    ExpectHoldsWhatWasDelivered(ReadFile(outcome.Folder / "IF.pcm"), stream);
    EXPECT_GE(stream.DeliveredBytes, kRecordingLength);
    EXPECT_GE(outcome.Elapsed, std::chrono::seconds(12));
}

// A stream whose rounds deliver nothing still keeps its pace: a round every
// period (that of the usual 8192 bytes at the rate), and at the fastest rate
// a pause of a millisecond after each, so that neither the library's thread
// spins nor the journal floods. Stopped after two seconds.
struct EmptyRounds {
    std::string Rate;
    std::chrono::microseconds LeastPeriod;
};

std::ostream& operator<<(std::ostream& out, const EmptyRounds& c) { return out << "rate " << c.Rate; }

class IfRecordEmptyRounds : public ::testing::TestWithParam<EmptyRounds> {};

TEST_P(IfRecordEmptyRounds, KeepTheirPace) {
    const EmptyRounds& c = GetParam();
    const Outcome outcome = RunProgram(
        {.Program = "ifrecord",
         .Settings = {{"CODEC_CHUNKS", "0"}, {"CODEC_RATE", c.Rate}},
         .Interrupts = {{kStarted, SIGINT, std::chrono::milliseconds(2000)}}});

    ExpectOrderlyEnd(outcome);
    EXPECT_EQ(outcome.Lines, GivenUp("Stop requested; the recording ends short of 1280000 bytes"));
    const StreamRecord stream = StreamOf(outcome.Calls);
    ExpectDrainedCalls(stream);
    EXPECT_EQ(stream.DeliveredBytes, 0u);
    // The whole run bounds the stream's time; a spinning thread makes some
    // hundred thousand rounds a second.
    const auto rounds = static_cast<std::int64_t>(stream.CallbackCalls.size());
    EXPECT_GE(rounds, 10) << "the stream ran";
    EXPECT_LE(rounds, outcome.Elapsed / c.LeastPeriod + 10) << "in " << outcome.Elapsed.count() << " ms";
    EXPECT_LE(fs::file_size(outcome.Folder / "journal.txt"),
              static_cast<std::uintmax_t>(rounds + 20) * 64);
}

INSTANTIATE_TEST_SUITE_P(Rates, IfRecordEmptyRounds,
                         ::testing::Values(EmptyRounds{"0", std::chrono::milliseconds(1)},
                                           EmptyRounds{"512000", std::chrono::milliseconds(16)}),
                         [](const auto& test) { return "Rate" + test.param.Rate; });

// Ctrl-C or SIGTERM during the wait: the stream is stopped, the file closed
// with all that came, and the receiver closed, in that order.
using IfRecordStop = StopSignalTest;

TEST_P(IfRecordStop, EndsTheRecordingEarlyAndInOrder) {
    const Outcome outcome =
        RunProgram({.Program = "ifrecord",
                    .Interrupts = {{kStarted, GetParam(), std::chrono::milliseconds(300)}}});

    ExpectOrderlyEnd(outcome);
    EXPECT_EQ(outcome.Lines, GivenUp("Stop requested; the recording ends short of 1280000 bytes"));
    EXPECT_EQ(CallsBesideCodecRead(outcome.Calls), kRecordingCalls);
    const StreamRecord stream = StreamOf(outcome.Calls);
    ExpectDrainedCalls(stream);
    const std::string bytes = ReadFile(outcome.Folder / "IF.pcm");
    EXPECT_GT(bytes.size(), 0u);
    EXPECT_LT(bytes.size(), kRecordingLength);
    ExpectHoldsWhatWasDelivered(bytes, stream);
    ASSERT_EQ(outcome.InterruptedAt.size(), 1u);
    EXPECT_LT(StopTime(outcome), kStopBound);
}

INSTANTIATE_TEST_SUITE_P(Signals, IfRecordStop, ::testing::Values(SIGINT, SIGTERM, SIGHUP), SignalName);

}  // namespace
}  // namespace e2e
