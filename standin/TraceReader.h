// Reads a trace that the tracer wrote, for the simulated library to replay:
// each call with its result, its duration and the records it filled, the
// levels of each block scan as the tracer's watch saw them arrive, and each
// call of the codec callback with the reads made inside it, and the tracer's
// own marks. Times and thread numbers say nothing of the platform; the replay
// ignores the thread numbers, which vktrace shows.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sim {

struct TracedCall {
    std::size_t Line = 0;
    std::uint64_t Thread = 0;  // the calling thread, T<number>
    std::string Name;        // the entry point
    std::string Call;        // "Name arg ...", as the program's call must be
    std::string Result;      // as the trace has it
    std::uint32_t Value = 0;  // the result as its 32-bit pattern
    std::int64_t StartNs = 0;    // when it began, since the tracer was loaded
    std::int64_t DurationNs = 0;
    bool Missing = false;  // the traced library lacked the entry point
    // Its result is its entry point's failure (0, or nonzero for
    // SetFreqPipelined and GetSSPipelined; GetInfo, CodecStop and CodecRead
    // have none), or it was missing.
    bool Failed = false;
    std::optional<std::array<std::uint8_t, 42>> Info;  // GetInfo's record
    struct Reading {
        std::int32_t SS, RSSI, AGC;
        std::uint8_t RawSS;
    };
    std::optional<Reading> Delivered;  // GetSSPipelined's four values
    std::uint32_t Bytes = 0;           // CodecRead: bytes taken from the data file
    // CodecRead: the bytes delivered since CodecStart that its line gives,
    // or that it answered more than the size asked (and gives none).
    std::uint64_t Total = 0;
    bool Beyond = false;
    // BlockScan: its levels; CodecStart: its callbacks (indices into the trace's lists).
    std::size_t First = 0;
    std::size_t Count = 0;
};

struct TracedLevel {
    std::size_t Line = 0;
    std::uint64_t Thread = 0;  // the tracer's scan watch
    std::int64_t AtNs = 0;
    std::uint32_t Index = 0;
    std::uint32_t Level = 0;
};

struct TracedCallback {
    std::size_t Line = 0;
    std::uint64_t Thread = 0;  // the library's thread that called it
    std::int64_t StartNs = 0;
    std::int64_t DurationNs = 0;
    std::uint32_t Result = 0;
    std::vector<TracedCall> Reads;  // the CodecRead calls made inside it, in order
};

// A line of the tracer's own that is no call: @Loaded, @NotLoaded,
// @NotExported, @LevelsNotTraced, @Unloaded, with what follows the name.
struct TracedMark {
    std::size_t Line = 0;
    std::uint64_t Thread = 0;
    std::int64_t AtNs = 0;
    std::string Name;
    std::string Detail;

    // What a program may not expect of the library: none loaded, an entry
    // point it lacks, a scan whose levels no one watched.
    bool Departs() const { return Name == "@NotLoaded" || Name == "@NotExported" || Name == "@LevelsNotTraced"; }
};

struct Trace {
    std::vector<TracedCall> Calls;  // every call but the callbacks' reads, in order
    std::vector<TracedLevel> Levels;
    std::vector<TracedCallback> Callbacks;
    std::uint64_t DataBytes = 0;  // what the data file must hold
    std::string LibraryFile;      // the file name that @Loaded names; "" without one
    std::vector<TracedMark> Marks;  // in the trace's order
    // What a call's line adds that no field holds, as written, by line:
    // GetInfo's record with its IdText, CodecStart's "callback wrapped".
    std::vector<std::pair<std::size_t, std::string>> Notes;
    std::size_t LoadedLine = 0;
    std::size_t Lines = 0;
};

// Why a trace can't be replayed: its line (0 for the file as a whole) and
// what is wrong there.
struct TraceFault {
    std::size_t Line = 0;
    std::string Reason;
};

// Reads the whole text into trace; the first fault found, or none.
std::optional<TraceFault> ReadTrace(std::string_view text, Trace& trace);

}  // namespace sim
