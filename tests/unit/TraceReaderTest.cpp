// The trace reader on its own: what it takes from a trace for a replay, and
// each kind of line it refuses, with that line's number.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "Escape.h"
#include "PipedText.h"
#include "TraceFile.h"
#include "TraceReader.h"

namespace sim {
namespace {

// A short trace of each kind of line the tracer writes, a callback's reads
// before its own line, a level after its scan.
constexpr const char* kTrace =
    "0.000209 T20005 | @Loaded /opt/vk-q210/vkq210api.dll\n"
    "0.000248 T20005 | OpenRadioDevice 0 -> 7 | 6.4us\n"
    "0.000261 T20005 | GetInfo 7 ptr 42 -> 1 | 1.2us | bytes "
    "2a0000000100000000000000004d3755534276312e3420564b2d513231302073696d0000000000000000"
    " IdText \"M7USBv1.4 VK-Q210 sim\"\n"
    "0.000288 T20005 | @NotExported SetPower\n"
    "0.000290 T20005 | @Missing SetPower 7 1 -> 0\n"
    "0.000310 T20005 | BlockScan 7 ptr 3 256 1000000 0 0 -> 1 | 80.5us\n"
    "0.001569 T20007 | @ScanLevel 2 25\n"
    "0.002652 T20007 | @ScanLevel 0 0\n"
    "0.003000 T20005 | StopBlockScan 7 -> 1 | 8.2us\n"
    "0.004000 T20005 | SetFreqPipelined 7 88000000 1 -20 -> -4 | 200.0us\n"
    "0.005000 T20005 | GetSSPipelined 7 ptr ptr ptr ptr -> 0 | 201.9us | SS=-8 RawSS=7 RSSI=-115 AGC=30\n"
    "0.006000 T20005 | CodecStart 7 ptr ptr -> 1 | 71.7us | callback wrapped\n"
    "0.027529 T20008 | CodecRead 7 ptr 4096 -> 4096 | 391.7us | delivered 4096\n"
    "0.028009 T20008 | CodecRead 7 ptr 4096 -> 5000 | 330.4us | more than the 4096 bytes asked\n"
    "0.028350 T20008 | CodecRead 7 ptr 4096 -> 100 | 0.3us | delivered 4196\n"
    "0.027518 T20008 | @CodecCallback | 836.4us | result 0\n"
    "0.040000 T20005 | CodecStop 7 -> 1 | 15.3us\n"
    "0.050000 T20005 | CloseRadioDevice 7 -> 1 | 23.6us\n"
    "0.050100 T20005 | @Unloaded\n";

// Everything the reader took of a trace, as text, so that two readings are
// compared whole.
std::string Taken(const Trace& trace) {
    std::ostringstream out;
    const auto call = [&](const TracedCall& c) {
        out << c.Line << " T" << c.Thread << " " << c.StartNs << "+" << c.DurationNs << " " << c.Name << ": " << c.Call
            << " -> " << c.Result << " (" << c.Value << ")" << (c.Missing ? " missing" : "") << (c.Failed ? " failed" : "")
            << " bytes " << c.Bytes << " total " << c.Total << (c.Beyond ? " beyond" : "") << " owns " << c.First << "+"
            << c.Count;
        if (c.Info) {
            for (const std::uint8_t byte : *c.Info) out << " " << static_cast<int>(byte);
        }
        if (c.Delivered) out << " SS=" << c.Delivered->SS << " RawSS=" << static_cast<int>(c.Delivered->RawSS)
                             << " RSSI=" << c.Delivered->RSSI << " AGC=" << c.Delivered->AGC;
        out << "\n";
    };
    for (const TracedCall& c : trace.Calls) call(c);
    for (const TracedLevel& l : trace.Levels) {
        out << l.Line << " T" << l.Thread << " " << l.AtNs << " level " << l.Index << " " << l.Level << "\n";
    }
    for (const TracedCallback& b : trace.Callbacks) {
        out << b.Line << " T" << b.Thread << " " << b.StartNs << "+" << b.DurationNs << " callback " << b.Result << "\n";
        for (const TracedCall& read : b.Reads) call(read);
    }
    for (const TracedMark& m : trace.Marks) out << m.Line << " T" << m.Thread << " " << m.AtNs << " " << m.Name << " [" << m.Detail << "]\n";
    for (const auto& [line, note] : trace.Notes) out << line << " note [" << note << "]\n";
    out << "data " << trace.DataBytes << ", " << trace.LibraryFile << " at " << trace.LoadedLine << ", " << trace.Lines
        << " lines\n";
    return out.str();
}

// The text read whole; a fault fails the test, naming its line.
Trace Read(const std::string& text) {
    Trace trace;
    const auto fault = ReadTrace(text, trace);
    EXPECT_FALSE(fault) << fault->Line << ": " << fault->Reason;
    return trace;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// A trace edited on Windows: each line ends with CR LF, and reads as the
// same trace; a CR within a line is its text.
TEST(TraceReader, TakesLinesEndedAsOnWindowsAsTheSameTrace) {
    const Trace windows = Read(Replaced(kTrace, "\n", "\r\n"));
    EXPECT_EQ(Taken(windows), Taken(Read(kTrace)));
    ASSERT_FALSE(windows.Marks.empty());
    EXPECT_EQ(windows.Marks[0].Detail, "/opt/vk-q210/vkq210api.dll");
}

// A trace through a pipe, which can be read but once: the reader keeps its
// text for the passes after the first, and hands on all of it each time:
// kTrace, then calls enough for more than two blocks of text.
TEST(TraceReader, TakesAPipedTraceWholeOnEachPass) {
    std::string text = kTrace;
    const std::string more = "0.060000 T20005 | SetAtten 7 0 -> 1 | 0.5us\n";
    std::string padded = Replaced(text, "0.050100 T20005 | @Unloaded\n", "");
    for (int i = 0; i < 4000; ++i) padded += more;
    padded += "0.070000 T20005 | @Unloaded\n";
    // Reads into no buffer: the pipe has no data file beside it.
    padded = Replaced(padded, "CodecRead 7 ptr", "CodecRead 7 null");
    ASSERT_GT(padded.size(), 65536u * 2);
    const Trace expected = Read(padded);
    ASSERT_EQ(expected.Lines, 4019u);
    EXPECT_EQ(expected.DataBytes, 0u);

    const auto piped = PipedText::Make(padded);
    ASSERT_TRUE(piped);
    TraceStream stream(piped->Path());
    Trace checked;
    TraceKeeper checking(checked);
    const auto refused = stream.Check(&checking);
    ASSERT_FALSE(refused) << *refused;
    EXPECT_EQ(Taken(checked), Taken(expected));
    Trace delivered;
    TraceKeeper delivering(delivered);
    const auto again = stream.Deliver(delivering);
    ASSERT_FALSE(again) << *again;
    EXPECT_EQ(Taken(delivered), Taken(expected));
    EXPECT_EQ(stream.Lines(), expected.Lines);
}

// Before the first item a sink is told how many calls, levels and callbacks
// follow, counted by the first pass: a read outside a callback among the
// calls, a callback's reads not. The keeper makes that room and no more.
TEST(TraceReader, TellsTheSinkHowManyItemsFollow) {
    struct Counting : TraceSink {
        std::size_t Expected[3] = {}, Got[3] = {};
        void Call(const TracedCall& call, std::string_view) override {
            if (call.Name != "CodecRead" || call.Outside) ++Got[0];
        }
        void Level(const TracedLevel&, std::size_t, std::size_t) override { ++Got[1]; }
        void Callback(const TracedCallback&, std::size_t, std::size_t) override { ++Got[2]; }
        void Mark(const TracedMark&) override {}
        void Expect(std::size_t calls, std::size_t levels, std::size_t callbacks) override {
            Expected[0] = calls;
            Expected[1] = levels;
            Expected[2] = callbacks;
        }
        void Finish(std::size_t, std::uint64_t) override {}
    };
    const std::string text =
        Replaced(kTrace, "0.040000 T20005 | CodecStop",
                 "0.030000 T20005 | CodecRead 7 ptr 4096 -> 0 | 0.3us | delivered 4196, outside a callback\n"
                 "0.040000 T20005 | CodecStop");
    Counting counting;
    const auto fault = ReadTrace(text, counting);
    ASSERT_FALSE(fault) << fault->Line << ": " << fault->Reason;
    EXPECT_EQ(counting.Got[0], 11u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(counting.Expected[i], counting.Got[i]) << i;
    const Trace kept = Read(text);
    EXPECT_EQ(kept.Calls.capacity(), kept.Calls.size());
    EXPECT_EQ(kept.Levels.capacity(), kept.Levels.size());
    EXPECT_EQ(kept.Callbacks.capacity(), kept.Callbacks.size());
}

// A level at its BlockScan's own microsecond, and a callback at its
// CodecStart's, came while the call was being made: each belongs to that
// call (one a microsecond sooner is refused: kRefused).
TEST(TraceReader, TiesAnItemAtItsOwnersMicrosecondToIt) {
    const Trace trace = Read("0.000100 T1 | OpenRadioDevice 0 -> 7 | 6.4us\n"
                             "0.000200 T1 | BlockScan 7 ptr 3 256 1000000 0 0 -> 1 | 80.5us\n"
                             "0.000200 T2 | @ScanLevel 0 10\n"
                             "0.000200 T2 | @ScanLevel 1 20\n"
                             "0.000300 T2 | @ScanLevel 2 30\n"
                             "0.000400 T1 | StopBlockScan 7 -> 1 | 8.2us\n"
                             "0.000500 T1 | BlockScan 7 ptr 3 256 1000000 0 0 -> 1 | 80.5us\n"
                             "0.000500 T2 | @ScanLevel 2 7\n"
                             "0.000600 T1 | StopBlockScan 7 -> 1 | 8.2us\n"
                             "0.001000 T1 | CodecStart 7 ptr ptr -> 1 | 71.7us | callback wrapped\n"
                             "0.001000 T3 | @CodecCallback | 5.0us | result 0\n"
                             "0.002000 T3 | @CodecCallback | 5.0us | result 0\n"
                             "0.003000 T1 | CodecStop 7 -> 1 | 15.3us\n");
    ASSERT_EQ(trace.Calls.size(), 7u);
    EXPECT_EQ(trace.Calls[1].First, 0u);
    EXPECT_EQ(trace.Calls[1].Count, 3u);
    EXPECT_EQ(trace.Calls[3].First, 3u) << "the second scan's level at its own microsecond is its own";
    EXPECT_EQ(trace.Calls[3].Count, 1u);
    EXPECT_EQ(trace.Calls[5].First, 0u);
    EXPECT_EQ(trace.Calls[5].Count, 2u);
}

// A call may last up to the duration bound and the next line come up to the
// pause bound after it ends.
TEST(TraceReader, TakesPausesWithinTheBoundAfterALongCall) {
    Trace trace;
    const auto fault = ReadTrace("0.1 T1 | OpenRadioDevice 0 -> 7 | 100000000us\n"
                                 "200.0 T1 | CloseRadioDevice 7 -> 1 | 1.0us\n",
                                 trace);
    EXPECT_FALSE(fault) << fault->Line << ": " << fault->Reason;
}

TEST(TraceReader, TakesWhatAReplayAnswersWith) {
    Trace trace;
    const auto fault = ReadTrace(kTrace, trace);
    ASSERT_FALSE(fault) << fault->Line << ": " << fault->Reason;
    EXPECT_EQ(trace.LibraryFile, "vkq210api.dll");
    EXPECT_EQ(trace.Lines, 19u);
    ASSERT_EQ(trace.Calls.size(), 10u);

    const TracedCall& info = trace.Calls[1];
    EXPECT_EQ(info.Call, "GetInfo 7 ptr 42");
    EXPECT_EQ(info.DurationNs, 1200);
    ASSERT_TRUE(info.Info);
    EXPECT_EQ((*info.Info)[0], 42);
    EXPECT_EQ((*info.Info)[13], 'M');

    EXPECT_FALSE(info.Failed);
    EXPECT_TRUE(trace.Calls[2].Missing);
    EXPECT_TRUE(trace.Calls[2].Failed);
    EXPECT_TRUE(trace.Calls[5].Failed) << "SetFreqPipelined fails with a nonzero result";
    EXPECT_FALSE(trace.Calls[3].Failed) << "BlockScan succeeds with a nonzero result";
    EXPECT_EQ(trace.Calls[2].Call, "SetPower 7 1");

    const TracedCall& scan = trace.Calls[3];
    ASSERT_EQ(scan.Count, 2u);
    EXPECT_EQ(trace.Levels[scan.First].Index, 2u);
    EXPECT_EQ(trace.Levels[scan.First + 1].Level, 0u);
    EXPECT_EQ(trace.Levels[scan.First].AtNs - scan.StartNs, 1259000);

    EXPECT_EQ(trace.Calls[5].Value, static_cast<std::uint32_t>(-4));
    ASSERT_TRUE(trace.Calls[6].Delivered);
    EXPECT_EQ(trace.Calls[6].Delivered->RSSI, -115);
    EXPECT_EQ(trace.Calls[6].Delivered->RawSS, 7);

    const TracedCall& start = trace.Calls[7];
    ASSERT_EQ(start.Count, 1u);
    const TracedCallback& callback = trace.Callbacks[start.First];
    EXPECT_EQ(callback.Line, 16u);
    ASSERT_EQ(callback.Reads.size(), 3u);
    EXPECT_EQ(callback.Reads[0].Bytes, 4096u);
    EXPECT_EQ(callback.Reads[1].Bytes, 0u) << "a result beyond the buffer hands out no bytes of the stream";
    EXPECT_EQ(callback.Reads[1].Value, 5000u);
    EXPECT_EQ(trace.DataBytes, 4196u);

    // What vktrace shows beyond a replay: the threads and the tracer's marks.
    EXPECT_EQ(info.Thread, 20005u);
    EXPECT_EQ(callback.Thread, 20008u);
    EXPECT_EQ(callback.Reads[0].Thread, 20008u);
    EXPECT_EQ(trace.Levels[scan.First].Thread, 20007u);
    ASSERT_EQ(trace.Marks.size(), 3u);
    EXPECT_EQ(trace.Marks[0].Name, "@Loaded");
    EXPECT_EQ(trace.Marks[0].Detail, "/opt/vk-q210/vkq210api.dll");
    EXPECT_EQ(trace.Marks[1].Name, "@NotExported");
    EXPECT_EQ(trace.Marks[1].Detail, "SetPower");
    EXPECT_EQ(trace.Marks[1].Line, 4u);
    EXPECT_EQ(trace.Marks[2].Name, "@Unloaded");
    EXPECT_EQ(trace.Marks[2].AtNs, 50100000);
}

// A scan whose levels the tracer could not watch (it had no thread for it):
// read with none.
TEST(TraceReader, TakesAScanWhoseLevelsWereNotTraced) {
    Trace trace;
    const auto fault = ReadTrace("0.1 T1 | BlockScan 7 ptr 3 256 1000000 0 0 -> 1 | 80.5us\n"
                                 "0.2 T1 | @LevelsNotTraced no thread could be started to watch the table\n"
                                 "0.3 T1 | StopBlockScan 7 -> 1 | 8.2us\n",
                                 trace);
    ASSERT_FALSE(fault) << fault->Line << ": " << fault->Reason;
    ASSERT_EQ(trace.Calls.size(), 2u);
    EXPECT_EQ(trace.Calls[0].Count, 0u);
    EXPECT_TRUE(trace.Levels.empty());
}

// A stream whose bytes the tracer kept nowhere (its trace was a device or a
// FIFO): the mark is read, before the reads it stands for, which take
// nothing from a data file.
TEST(TraceReader, TakesAStreamWhoseBytesWereNotKept) {
    Trace trace;
    const auto fault =
        ReadTrace("0.1 T1 | CodecStart 7 ptr ptr -> 1 | 1.0us | callback wrapped\n"
                  "0.3 T2 | @StreamNotKept the trace is not a regular file, and gets no data file beside it\n"
                  "0.2 T2 | CodecRead 7 ptr 4096 -> 4096 | 391.7us | delivered 4096\n"
                  "0.2 T2 | @CodecCallback | 400.0us | result 0\n",
                  trace);
    ASSERT_FALSE(fault) << fault->Line << ": " << fault->Reason;
    ASSERT_EQ(trace.Marks.size(), 1u);
    EXPECT_EQ(trace.Marks[0].Name, "@StreamNotKept");
    EXPECT_EQ(trace.Marks[0].Detail, "the trace is not a regular file, and gets no data file beside it");
    EXPECT_EQ(trace.Marks[0].Line, 2u);
    EXPECT_EQ(trace.DataBytes, 0u);
    ASSERT_EQ(trace.Callbacks.size(), 1u);
    ASSERT_EQ(trace.Callbacks[0].Reads.size(), 1u);
    EXPECT_TRUE(trace.Callbacks[0].Reads[0].NotKept);
    EXPECT_EQ(trace.Callbacks[0].Reads[0].Total, 4096u);
}

struct Refused {
    // Becomes part of the test's name, so it has to be unique and made of letters, digits or
    // underscores.
    const char* Name;
    std::string Text;
    std::size_t Line;
    std::string Reason;
};

// Lets GoogleTest print a parameter by its name. Otherwise it would fall back to the bytes of the
// object. It has to stay in the namespace of Refused to be found.
std::ostream& operator<<(std::ostream& out, const Refused& r) { return out << r.Name; }

std::string Repeated(const std::string& text, std::size_t times) {
    std::string all;
    for (std::size_t i = 0; i < times; ++i) all += text;
    return all;
}

const std::string kOpen = "0.1 T1 | OpenRadioDevice 0 -> 7 | 6.4us\n";
const std::string kStart = "0.2 T1 | CodecStart 7 ptr ptr -> 1 | 1.0us | callback wrapped\n";

const Refused kRefused[] = {
    {"NoSeparator", kOpen + "garbage\n", 2, "not a line of a trace"},
    {"NoTime", "x T1 | OpenRadioDevice 0 -> 7 | 6.4us\n", 1,
     "not a line of a trace: it begins with neither a time nor a thread"},
    {"NoThread", "0.1 1 | OpenRadioDevice 0 -> 7 | 6.4us\n", 1,
     "not a line of a trace: it begins with neither a time nor a thread"},
    {"UnknownEntryPoint", "0.1 T1 | SetVolume 7 -> 1 | 1.0us\n", 1, "no entry point of the receiver: SetVolume"},
    // Of an entry point's length, with its first and last letters: found by
    // its name whole, not by what the lookup hashes.
    {"NearEntryPoint", "0.1 T1 | SetPowar 7 1 -> 1 | 1.0us\n", 1, "no entry point of the receiver: SetPowar"},
    {"NotExportedNearEntryPoint", "0.1 T1 | @NotExported CodecReed\n", 1, "@NotExported names no entry point"},
    {"TooFewArguments", "0.1 T1 | SetPower 7 -> 1 | 1.0us\n", 1,
     "SetPower with other than its 2 arguments and a result"},
    {"PointerForNumber", "0.1 T1 | SetPower ptr 1 -> 1 | 1.0us\n", 1,
     "SetPower with an argument it can't take: ptr"},
    {"NumberTooLarge", "0.1 T1 | SetPower 7 4294967296 -> 1 | 1.0us\n", 1,
     "SetPower with an argument it can't take: 4294967296"},
    {"LeadingZero", "0.1 T1 | SetPower 7 01 -> 1 | 1.0us\n", 1, "SetPower with an argument it can't take: 01"},
    {"NegativeResult", "0.1 T1 | SetPower 7 1 -> -1 | 1.0us\n", 1, "SetPower with a result it can't give: -1"},
    // The tracer writes 0 without a sign: -0 would answer as 0 and journal
    // otherwise than traced.
    {"MinusZeroResult", "0.1 T1 | SetFreqPipelined 7 88000000 0 3 -> -0 | 1.0us\n", 1,
     "SetFreqPipelined with a result it can't give: -0"},
    {"MinusZeroArgument", "0.1 T1 | SetFreqPipelined 7 88000000 0 -0 -> 0 | 1.0us\n", 1,
     "SetFreqPipelined with an argument it can't take: -0"},
    {"MinusZeroReading", "0.1 T1 | GetSSPipelined 7 ptr ptr ptr ptr -> 0 | 1.0us | SS=-0 RawSS=7 RSSI=-115 AGC=30\n", 1,
     "a GetSSPipelined that succeeded without its four values"},
    {"MinusZeroUnsigned", "0.1 T1 | SetPower 7 -0 -> 1 | 1.0us\n", 1, "SetPower with an argument it can't take: -0"},
    {"CarriageReturnWithinALine", "0.1 T1 | SetPower 7 1 -> 1 | 1.0us\r\r\n", 1,
     "a duration that is not microseconds of at most 100 s"},
    {"NoDuration", "0.1 T1 | SetPower 7 1 -> 1\n", 1, "a call without its duration"},
    {"DurationNotMicroseconds", "0.1 T1 | SetPower 7 1 -> 1 | 1.0ms\n", 1,
     "a duration that is not microseconds of at most 100 s"},
    {"DurationTooLong", "0.1 T1 | SetPower 7 1 -> 1 | 100000001us\n", 1,
     "a duration that is not microseconds of at most 100 s"},
    {"ExtraOnASwitch", "0.1 T1 | SetPower 7 1 -> 1 | 1.0us | hello\n", 1, "more than a call: hello"},
    {"UnknownEvent", "0.1 T1 | @Rebooted\n", 1, "not a line of the tracer's: @Rebooted"},
    // The trace's own text shown escaped, and a huge field cut: the refusal stays one line.
    {"ControlCharactersEscaped", "0.1 T1 | \x1b[2J\r 7 -> 1 | 1.0us\n", 1,
     "no entry point of the receiver: \\x1b[2J\\r"},
    {"HugeFieldCut", "0.1 T1 | SetPower 7 1 -> 1 | 1.0us | " + std::string(100000, 'x') + "\n", 1,
     "more than a call: " + std::string(4096, 'x') + "... (100000 bytes in all)"},
    // Cut between whole characters: byte 4096 is the second of an "é".
    {"HugeFieldCutBetweenCharacters",
     "0.1 T1 | SetPower 7 1 -> 1 | 1.0us | x" + Repeated("\xc3\xa9", 50000) + "\n", 1,
     "more than a call: x" + Repeated("\xc3\xa9", 2047) + "... (100001 bytes in all)"},
    {"SecondRun", "0.1 T1 | @Loaded /a/vkq210api.dll\n0.1 T1 | @Loaded /a/vkq210api.dll\n", 2,
     "a second run's @Loaded: a trace of one run is replayed"},
    // The pages' two set-up examples into one journal: the first run's
    // library did not load.
    {"SecondRunAfterOneNotLoaded",
     "0.000074 T10995 | @NotLoaded the maker's library /opt/vk-q250/vkq250api.dll could not be loaded\n"
     "0.000117 T10995 | @Missing OpenRadioDevice 0 -> 0\n0.000124 T10995 | @Unloaded\n"
     "0.000168 T10996 | @Loaded /opt/vk-q250/vkq250api.dll\n" + kOpen, 4,
     "a second run's @Loaded: a trace of one run is replayed"},
    {"SecondRunNotLoaded", "0.1 T1 | @Loaded /a/vkq210api.dll\n0.2 T2 | @NotLoaded no library\n", 2,
     "a second run's @NotLoaded: a trace of one run is replayed"},
    // A start edited to 100000 s would hold a replay at the traced pace for a day.
    {"PauseBeyondTheBound", kOpen + "100000.0 T1 | CloseRadioDevice 7 -> 1 | 23.6us\n", 2,
     "a time 99999 s after the lines before it end, beyond the 100 s that a trace may pause"},
    {"FirstLineLate", "100.000001 T1 | OpenRadioDevice 0 -> 7 | 6.4us\n", 1,
     "a time 100 s after the lines before it end, beyond the 100 s that a trace may pause"},
    {"PauseAfterAMarkBeyondTheBound", "0.1 T1 | @Loaded /a/vkq210api.dll\n200.2 T1 | @Unloaded\n", 2,
     "a time 200 s after the lines before it end, beyond the 100 s that a trace may pause"},
    // A second level for a slot made the replay's lines depend on its pace.
    {"SecondLevelForASlot",
     "0.1 T1 | BlockScan 7 ptr 3 0 0 0 0 -> 1 | 1.0us\n0.2 T2 | @ScanLevel 1 200\n0.3 T2 | @ScanLevel 0 7\n"
     "0.4 T2 | @ScanLevel 1 35\n",
     4, "a second level for slot 1 (line 2 has its first)"},
    {"ShortInfo", "0.1 T1 | GetInfo 7 ptr 42 -> 1 | 1.0us | bytes 2a00\n", 1,
     "GetInfo's record not as 42 bytes in hex"},
    {"ReadingMissing", "0.1 T1 | GetSSPipelined 7 ptr ptr ptr ptr -> 0 | 1.0us\n", 1,
     "a GetSSPipelined that succeeded without its four values"},
    {"RawSSBeyondAByte",
     "0.1 T1 | GetSSPipelined 7 ptr ptr ptr ptr -> 0 | 1.0us | SS=1 RawSS=256 RSSI=1 AGC=1\n", 1,
     "a GetSSPipelined that succeeded without its four values"},
    {"LevelBeforeAnyScan", "0.1 T1 | @ScanLevel 0 1\n", 1, "a level before any BlockScan"},
    {"LevelAMicrosecondBeforeItsScan",
     "0.000200 T1 | BlockScan 7 ptr 3 0 0 0 0 -> 1 | 1.0us\n0.000199 T2 | @ScanLevel 0 1\n", 2,
     "a level before any BlockScan"},
    {"LevelBeyondTheTable",
     "0.1 T1 | BlockScan 7 ptr 3 0 0 0 0 -> 1 | 1.0us\n0.2 T2 | @ScanLevel 3 1\n", 2,
     "a level for a slot beyond the table of line 1"},
    {"LevelAbove255", "0.1 T1 | BlockScan 7 ptr 3 0 0 0 0 -> 1 | 1.0us\n0.2 T2 | @ScanLevel 0 256\n", 2,
     "@ScanLevel without a slot and a level of 0 to 255"},
    {"ReadOutsideACallback", kStart + "0.3 T2 | CodecRead 7 ptr 4096 -> 0 | 1.0us | delivered 0\n", 2,
     "a CodecRead outside a codec callback"},
    {"CallbackBeforeAnyStart", "0.3 T2 | @CodecCallback | 1.0us | result 0\n", 1,
     "a codec callback before any CodecStart"},
    {"CallbackAMicrosecondBeforeItsStart",
     "0.001000 T1 | CodecStart 7 ptr ptr -> 1 | 1.0us | callback wrapped\n0.000999 T2 | @CodecCallback | 1.0us | result 0\n",
     2, "a codec callback before any CodecStart"},
    {"DeliveredNotAdding",
     kStart + "0.3 T2 | CodecRead 7 ptr 4096 -> 10 | 1.0us | delivered 11\n0.3 T2 | @CodecCallback | 1.0us | result 0\n",
     2, "delivered 11 where the reads since line 1 come to 10"},
    {"OverSizeUnsaid", kStart + "0.3 T2 | CodecRead 7 ptr 10 -> 11 | 1.0us | delivered 11\n", 2,
     "a CodecRead of more than the size asked, without saying so"},
};

// A mark of lines lost that says neither how many nor from when, and a
// piece of a line that no mark says is one: refused as any line out of form.
const Refused kRefusedLosses[] = {
    {"LinesLostWithoutACount", "0.1 T1 | @LinesLost some lines\n", 1, "@LinesLost not as how many lines from what time"},
    {"LinesLostOfNone", "0.1 T1 | @LinesLost 0 lines from 0.05\n", 1, "@LinesLost not as how many lines from what time"},
    {"ALineLostAsLines", "0.1 T1 | @LinesLost 1 lines from 0.05\n", 1, "@LinesLost not as how many lines from what time"},
    {"APieceUnmarked", kOpen + "0.2 T1 | SetPo0.3 T1 | SetAtten 7 0 -> 1 | 1.0us\n", 2,
     "a duration that is not microseconds of at most 100 s"},
    // A piece marked, then the same line again: the mark stands for the line before it alone.
    {"APieceMarkedOnlyBeforeItsMark",
     kOpen + "0.2 T1 | SetPo\n0.3 T1 | @LinesLost 1 line from 0.2, the first cut short\n0.4 T1 | SetPo\n", 4,
     "a call without its duration"},
};

class RefusedTrace : public ::testing::TestWithParam<Refused> {};

TEST_P(RefusedTrace, NamesTheLineAndWhatIsWrongThere) {
    const Refused& r = GetParam();
    Trace trace;
    const auto fault = ReadTrace(r.Text, trace);
    // Has to be fatal, as the lines below dereference the fault.
    ASSERT_TRUE(fault);
    EXPECT_EQ(fault->Line, r.Line);
    EXPECT_EQ(fault->Reason, r.Reason);
}

INSTANTIATE_TEST_SUITE_P(Lines, RefusedTrace, ::testing::ValuesIn(kRefused),
                         [](const auto& param) { return std::string(param.param.Name); });
INSTANTIATE_TEST_SUITE_P(Losses, RefusedTrace, ::testing::ValuesIn(kRefusedLosses),
                         [](const auto& param) { return std::string(param.param.Name); });

// A trace that lost lines or bytes, read whole: what it kept, what it lost.
struct Lossy {
    const char* Name;
    std::string Text;
    std::vector<std::string> Calls;     // the program's calls as kept, "Name arg ..."
    std::vector<std::size_t> Reads;     // each callback's reads
    std::vector<std::string> Losses;    // "<line> <mark> <detail>"
    std::uint64_t DataBytes;
};

std::ostream& operator<<(std::ostream& out, const Lossy& l) { return out << l.Name; }

const std::string kRead = "0.3 T2 | CodecRead 7 ptr 4096 -> 4096 | 1.0us | delivered 4096\n";
const std::string kCallback = "0.3 T2 | @CodecCallback | 1.0us | result 0\n";
const std::string kClose = "0.9 T1 | CloseRadioDevice 7 -> 1 | 1.0us\n";

const Lossy kLossy[] = {
    // The tracer died within a line, or the disk stayed full: the last line is a piece.
    {"ALastLineCutShort", kOpen + "0.2 T1 | CloseRadioDevice 7 -> 1 | 1.0", {"OpenRadioDevice 0"}, {},
     {"2 @CutShort the last line, which has no line end"}, 0},
    // A piece that reads as a whole line (its total cut to 40) is not read.
    {"APieceBeforeItsMark",
     kStart + kRead + kCallback + "0.4 T2 | CodecRead 7 ptr 4096 -> 4096 | 1.0us | delivered 40\n" +
         "0.5 T2 | @LinesLost 2 lines from 0.4, the first cut short\n" + kClose,
     {"CodecStart 7 ptr ptr", "CloseRadioDevice 7"}, {1}, {"5 @LinesLost 2 lines from 0.4, the first cut short"}, 4096},
    // The CodecStart's line lost: its callbacks belong to none, and go;
    // after the loss no read takes bytes, nor is its total held to the
    // reads before it.
    {"AStreamsStartLost",
     kOpen + "0.25 T1 | @LinesLost 1 line from 0.2\n" + kRead + kCallback +
         "0.4 T2 | CodecRead 7 ptr 4096 -> 4096 | 1.0us | delivered 12288\n" + kCallback + kClose,
     {"OpenRadioDevice 0", "CloseRadioDevice 7"}, {}, {"2 @LinesLost 1 line from 0.2"}, 0},
    // An owner's line is written when its call returns, after the levels or
    // callbacks that came meanwhile: lost there, it leaves them with no owner
    // ahead of the mark, and they go too.
    {"AStreamsStartLostAfterItsCallbacks",
     kOpen + kRead + kCallback + "0.5 T1 | @LinesLost 1 line from 0.2\n" + kClose,
     {"OpenRadioDevice 0", "CloseRadioDevice 7"}, {}, {"4 @LinesLost 1 line from 0.2"}, 4096},
    {"AScansLineCutAfterItsLevels",
     "0.2 T2 | @ScanLevel 0 1\n0.1 T1 | BlockScan 7 pt\n0.3 T1 | @LinesLost 1 line from 0.1, the first cut short\n" +
         kClose,
     {"CloseRadioDevice 7"}, {}, {"3 @LinesLost 1 line from 0.1, the first cut short"}, 0},
    {"AScansLevelsAfterALoss",
     "0.1 T1 | BlockScan 7 ptr 2 0 0 0 0 -> 1 | 1.0us\n0.2 T2 | @ScanLevel 0 1\n0.3 T2 | @LinesLost 3 lines from 0.25\n"
     "0.4 T2 | @ScanLevel 0 1\n0.5 T2 | @ScanLevel 5 1\n" + kClose,
     {"BlockScan 7 ptr 2 0 0 0 0", "CloseRadioDevice 7"}, {}, {"3 @LinesLost 3 lines from 0.25"}, 0},
    // A read whose bytes the data file did not take: it counts none, and
    // those after it count on from the kept ones.
    {"AReadsBytesLost",
     kStart + kRead + "0.3 T2 | @StreamLost 4096 bytes kept, then 100 of a read's 4096; no read's bytes are kept from here\n" +
         "0.3 T2 | CodecRead 7 ptr 4096 -> 4096 | 1.0us | bytes not kept\n" +
         "0.3 T2 | CodecRead 7 null 4096 -> 10 | 1.0us | delivered 4106\n" + kCallback + kClose,
     {"CodecStart 7 ptr ptr", "CloseRadioDevice 7"}, {3},
     {"3 @StreamLost 4096 bytes kept, then 100 of a read's 4096; no read's bytes are kept from here"}, 4096},
};

class LossyTrace : public ::testing::TestWithParam<Lossy> {};

TEST_P(LossyTrace, IsReadWithWhatItLostMarked) {
    const Lossy& l = GetParam();
    Trace trace;
    const auto fault = ReadTrace(l.Text, trace);
    ASSERT_FALSE(fault) << fault->Line << ": " << fault->Reason;
    std::vector<std::string> calls;
    for (const TracedCall& call : trace.Calls) calls.push_back(call.Call);
    EXPECT_EQ(calls, l.Calls);
    std::vector<std::size_t> reads;
    for (const TracedCallback& callback : trace.Callbacks) reads.push_back(callback.Reads.size());
    EXPECT_EQ(reads, l.Reads);
    std::vector<std::string> losses;
    for (const TracedMark& mark : trace.Marks) {
        if (mark.Lost()) losses.push_back(std::to_string(mark.Line) + " " + mark.Name + " " + mark.Detail);
    }
    EXPECT_EQ(losses, l.Losses);
    EXPECT_EQ(trace.DataBytes, l.DataBytes);
}

INSTANTIATE_TEST_SUITE_P(Losses, LossyTrace, ::testing::ValuesIn(kLossy),
                         [](const auto& param) { return std::string(param.param.Name); });

// Levels that share their time with many later calls (a scan whose levels
// the watch saw in one millisecond, while the program went on calling) each
// belong to the scan without a walk over those calls: a load that grew with
// their product took minutes for a few megabytes. Checked as growth, in this
// run on this machine: one trace eight times the size costs about what eight
// small ones cost (some 1.5 times, its log and the caches), where the walk
// costs eight times as much and more. The two take about as long, so that a
// loaded machine slows both alike; each the best of a few rounds, in turn.
TEST(TraceReader, TiesLevelsSharingATimeWithManyCallsInNLogNTime) {
    const auto text = [](std::size_t many) {
        std::string trace = "0.1 T1 | BlockScan 7 ptr " + std::to_string(many) + " 0 0 0 0 -> 1 | 1.0us\n" +
                            Repeated("0.2 T1 | SetPower 7 1 -> 1 | 1.0us\n", many);
        for (std::size_t slot = 0; slot < many; ++slot) trace += "0.2 T2 | @ScanLevel " + std::to_string(slot) + " 9\n";
        return trace;
    };
    // The processor's time of reading the text that many times (the wall's
    // where the C runtime knows no other).
    const auto cost = [](const std::string& trace, std::size_t many, int times) {
        const std::clock_t started = std::clock();
        for (int time = 0; time < times; ++time) {
            Trace read;
            const auto fault = ReadTrace(trace, read);
            EXPECT_FALSE(fault) << fault->Line << ": " << fault->Reason;
            EXPECT_EQ(read.Calls.front().Count, many);
        }
        return static_cast<double>(std::clock() - started) / CLOCKS_PER_SEC;
    };
    constexpr std::size_t kSmall = 5000;
    constexpr int kTimes = 8;
    const std::string small = text(kSmall);
    const std::string large = text(kTimes * kSmall);
    double eightSmall = 1e9;
    double oneLarge = 1e9;
    for (int round = 0; round < 3; ++round) {
        eightSmall = std::min(eightSmall, cost(small, kSmall, kTimes));
        oneLarge = std::min(oneLarge, cost(large, kTimes * kSmall, 1));
    }
    EXPECT_LT(oneLarge, 4 * eightSmall) << kTimes << " traces of " << kSmall << " levels read in " << eightSmall
                                        << " s, one of " << kTimes * kSmall << " in " << oneLarge << " s";
}

// ---- A file of runs appended one after another

const std::string kNotLoaded =
    "0.000074 T11 | @NotLoaded the maker's library /opt/vk-q250/vkq250api.dll could not be loaded\n"
    "0.000117 T11 | @Missing OpenRadioDevice 0 -> 0\n"
    "0.000124 T11 | @Unloaded\n";

// A trace as its lines would be numbered after that many lines before it.
Trace Shifted(Trace trace, std::size_t lines) {
    for (TracedCall& call : trace.Calls) call.Line += lines;
    for (TracedLevel& level : trace.Levels) level.Line += lines;
    for (TracedCallback& callback : trace.Callbacks) {
        callback.Line += lines;
        for (TracedCall& read : callback.Reads) read.Line += lines;
    }
    for (TracedMark& mark : trace.Marks) mark.Line += lines;
    for (auto& note : trace.Notes) note.first += lines;
    if (trace.LoadedLine != 0) trace.LoadedLine += lines;
    return trace;
}

// A folder of its own for a test's files, removed at its end.
struct Folder {
    std::filesystem::path Path = std::filesystem::temp_directory_path() /
                                 ("trace-runs-" + std::to_string(std::random_device{}()));
    Folder() { std::filesystem::create_directories(Path); }
    ~Folder() {
        std::error_code ignored;
        std::filesystem::remove_all(Path, ignored);
    }
    std::string Write(const std::string& name, const std::string& bytes) const {
        std::ofstream(Path / name, std::ios::binary) << bytes;
        return (Path / name).string();
    }
};

// Two runs of kTrace (times restarting) and one whose library did not load:
// each run is checked and handed on alone, its lines numbered as the file's,
// its reads taking the data file's bytes after those of the runs before it.
// The replay's reader still refuses the second run.
TEST(TraceStream, TakesEachOfRunsAppendedOnItsOwn) {
    const Folder folder;
    const std::string path = folder.Write("t.txt", std::string(kTrace) + kTrace + kNotLoaded);
    folder.Write("t.txt.data", std::string(4196, 'a') + std::string(4196, 'b'));
    TraceStream stream(path);
    const auto refused = stream.Check(nullptr);
    ASSERT_FALSE(refused) << *refused;
    const std::vector<TraceRun>& runs = stream.Runs();
    ASSERT_EQ(runs.size(), 3u);
    const std::size_t expected[3][4] = {{1, 19, 0, 4196}, {20, 19, 4196, 4196}, {39, 3, 8392, 0}};
    for (std::size_t run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        EXPECT_EQ(runs[run].First, expected[run][0]);
        EXPECT_EQ(runs[run].Lines, expected[run][1]);
        EXPECT_EQ(runs[run].DataOffset, expected[run][2]);
        EXPECT_EQ(runs[run].DataBytes, expected[run][3]);
    }
    EXPECT_EQ(stream.Lines(), 41u);

    const Trace one = Read(kTrace);
    const Trace notLoaded = Read(kNotLoaded);
    const Trace* const alone[3] = {&one, &one, &notLoaded};
    for (std::size_t run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        Trace kept;
        TraceData data;
        std::size_t count = 0;
        const auto reason = ReadTraceRun(path, run, kept, data, count);
        ASSERT_FALSE(reason) << *reason;
        EXPECT_EQ(count, 3u);
        EXPECT_EQ(Taken(kept), Taken(Shifted(*alone[run], runs[run].First - 1)));
        if (run == 2) {
            EXPECT_EQ(data.Data, nullptr);
            continue;
        }
        ASSERT_NE(data.Data, nullptr);
        EXPECT_EQ(data.Offset, runs[run].DataOffset);
        EXPECT_EQ(std::fgetc(data.Data), run == 0 ? 'a' : 'b');
        std::fclose(data.Data);
    }
    Trace beyond;
    TraceData none;
    std::size_t count = 0;
    EXPECT_FALSE(ReadTraceRun(path, 3, beyond, none, count));
    EXPECT_EQ(count, 3u);
    EXPECT_TRUE(beyond.Calls.empty());

    Trace replayed;
    EXPECT_EQ(ReadTraceFile(path, replayed), "line 20: a second run's @Loaded: a trace of one run is replayed");
}

// Through a pipe, which is read but once, each run is taken whole on each
// pass (the reads into no buffer: a pipe has no data file).
TEST(TraceStream, TakesEachOfRunsPipedOnItsOwn) {
    const std::string run = Replaced(kTrace, "CodecRead 7 ptr", "CodecRead 7 null");
    const auto piped = PipedText::Make(run + run);
    ASSERT_TRUE(piped);
    TraceStream stream(piped->Path());
    std::vector<Trace> checked(2);
    struct Runs : TraceSink {
        std::vector<Trace>& Traces;
        std::size_t Run = 0;
        std::unique_ptr<TraceKeeper> Keeper = std::make_unique<TraceKeeper>(Traces[0]);
        explicit Runs(std::vector<Trace>& traces) : Traces(traces) {}
        void Call(const TracedCall& c, std::string_view note) override { Keeper->Call(c, note); }
        void Level(const TracedLevel& l, std::size_t scan, std::size_t o) override { Keeper->Level(l, scan, o); }
        void Callback(const TracedCallback& b, std::size_t stream, std::size_t o) override {
            Keeper->Callback(b, stream, o);
        }
        void Mark(const TracedMark& m) override { Keeper->Mark(m); }
        void Finish(std::size_t lines, std::uint64_t bytes) override {
            Keeper->Finish(lines, bytes);
            if (++Run < Traces.size()) Keeper = std::make_unique<TraceKeeper>(Traces[Run]);
        }
    } sink(checked);
    const auto refused = stream.Check(&sink);
    ASSERT_FALSE(refused) << *refused;
    ASSERT_EQ(sink.Run, 2u);
    const Trace alone = Read(run);
    EXPECT_EQ(Taken(checked[0]), Taken(alone));
    EXPECT_EQ(Taken(checked[1]), Taken(Shifted(alone, 19)));
    Trace delivered;
    TraceKeeper keeper(delivered);
    const auto again = stream.Deliver(1, keeper);
    ASSERT_FALSE(again) << *again;
    EXPECT_EQ(Taken(delivered), Taken(Shifted(alone, 19)));
}

// A later run's fault names the file's line; its data file's, what all the
// runs had handed out by there.
TEST(TraceStream, RefusesARunsFaultAtTheFilesLine) {
    const Folder folder;
    struct Case {
        std::string Second;
        std::size_t DataSize;
        std::string Reason;
    };
    const Case cases[] = {
        {Replaced(kTrace, "@ScanLevel 2 25", "@ScanLevel 3 25"), 8392,
         "line 26: a level for a slot beyond the table of line 25"},
        {kTrace, 6000, "line 32: the data file " + standin::Escaped((folder.Path / "t.txt.data").string()) +
                           " holds 6000 bytes, the trace has handed out 8292 by here"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Reason);
        const std::string path = folder.Write("t.txt", std::string(kTrace) + c.Second);
        folder.Write("t.txt.data", std::string(c.DataSize, 'a'));
        TraceStream stream(path);
        EXPECT_EQ(stream.Check(nullptr), c.Reason);
    }
}

}  // namespace
}  // namespace sim
