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
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "TableField.h"

namespace sim {

struct TracedCall {
    std::size_t Line = 0;
    std::uint64_t Thread = 0;  // the calling thread, T<number>
    std::string_view Name;   // the entry point, as the entry points' table has it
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
    // CodecRead: its bytes are not in the data file, and it takes none: the
    // tracer lost them ("bytes not kept", with no total, so Lost), or kept
    // none (after @StreamNotKept), or lines were lost before it, after which
    // no read's place in the data file is known.
    bool NotKept = false;
    bool Lost = false;
    // CodecRead: made outside a codec callback (on the program's own
    // thread), a call of the program's among its others, not a callback's.
    bool Outside = false;
    // BlockScan: the table's frequencies as the program handed them over;
    // none in a trace of an older tracer, which lacks them.
    std::vector<standin::FrequencyRun> Table;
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
// @NotExported, @LevelsNotTraced, @StreamNotKept, @LinesLost, @StreamLost,
// @Unloaded, with what follows the name; or @CutShort, the reader's own, for
// a trace whose last line has no line end (Line that line's).
struct TracedMark {
    std::size_t Line = 0;
    std::uint64_t Thread = 0;
    std::int64_t AtNs = 0;
    std::string Name;
    std::string Detail;

    // What a program may not expect of the library: none loaded, an entry
    // point it lacks, a scan whose levels no one watched.
    bool Departs() const { return Name == "@NotLoaded" || Name == "@NotExported" || Name == "@LevelsNotTraced"; }
    // What the trace lost: lines, the stream's bytes, its last line's end.
    bool Lost() const { return Name == "@LinesLost" || Name == "@StreamLost" || Name == "@CutShort"; }
    // Lines lost there, which the trace's consistency is not asked across.
    bool LinesLost() const { return Name == "@LinesLost" || Name == "@CutShort"; }
};

struct Trace {
    // Every call but the callbacks' reads, in order (a CodecRead made outside
    // a callback among them).
    std::vector<TracedCall> Calls;
    std::vector<TracedLevel> Levels;
    std::vector<TracedCallback> Callbacks;
    std::uint64_t DataBytes = 0;  // what the data file must hold
    std::string LibraryFile;      // the file name that @Loaded names; "" without one
    std::vector<TracedMark> Marks;  // in the trace's order
    // What a call's line adds that no field holds, as written, by line:
    // GetInfo's record with its IdText, BlockScan's frequencies, CodecStart's
    // "callback wrapped".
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

// What is handed on of a checked trace, item by item in the trace's order:
// each call (a callback's CodecRead calls before the callback, whose line
// is written when it returns), each level with the BlockScan it belongs to,
// each callback with its CodecStart, each mark. A call's note is what its
// line adds that no field holds (see Trace::Notes); owners are indices into
// the calls that are not a callback's reads, counted from 0 in the trace's
// order.
class TraceSink {
public:
    virtual ~TraceSink() = default;
    virtual void Call(const TracedCall& call, std::string_view note) = 0;
    // ordinal: 1 for the first level of its scan.
    virtual void Level(const TracedLevel& level, std::size_t scan, std::size_t ordinal) = 0;
    // Reads empty: its reads came before it. ordinal: 1 for its stream's first.
    virtual void Callback(const TracedCallback& callback, std::size_t stream, std::size_t ordinal) = 0;
    virtual void Mark(const TracedMark& mark) = 0;
    // Before the first item: how many calls (not counting a callback's
    // reads), levels and callbacks follow, for a sink that keeps them to
    // make room for them at once.
    virtual void Expect(std::size_t /*calls*/, std::size_t /*levels*/, std::size_t /*callbacks*/) {}
    // After the last item: the trace's lines, and what its data file must hold.
    virtual void Finish(std::size_t lines, std::uint64_t dataBytes) = 0;
};

// The lines of a trace, from the first each time the reader goes over them:
// a text in memory, a file (TraceFile.h). The source's own faults (a line
// beyond a bound, a read that failed) are the trace's.
class TraceLines {
public:
    enum class Got { Line, CutShort, End, Fault };
    virtual ~TraceLines() = default;
    // The next line without its line end, numbered from 1; CutShort: the
    // last, with no line end; Fault: fault says why no more can be read.
    virtual Got Next(std::string_view& line, TraceFault& fault) = 0;
    // Back to the first line; false, with fault, when it can't be read again.
    virtual bool Rewind(TraceFault& fault) = 0;
    // The file's lines before the first given, which the lines' numbers
    // count: a run of a file of appended runs (TraceFile.h).
    virtual std::size_t Before() const { return 0; }
};

// Whether a line of the tracer's own, by its name, is the first of a run.
inline bool RunMark(std::string_view name) { return name == "@Loaded" || name == "@NotLoaded"; }
// Whether a line is the tracer's first of a run (@Loaded, @NotLoaded): a
// file of runs appended one after another is read run by run from these.
bool BeginsRun(std::string_view line);

// What the trace's CodecRead calls take from its data file, read after read
// in the trace's order, against what the file holds.
struct DataTaken {
    std::uint64_t Held = static_cast<std::uint64_t>(-1);
    std::uint64_t Needed = 0;
    std::size_t BeyondLine = 0;  // the first read that the file can't serve, or 0
    std::uint64_t NeededThere = 0;

    void Take(const TracedCall& read) {
        Needed += read.Bytes;
        if (BeyondLine == 0 && Needed > Held) {
            BeyondLine = read.Line;
            NeededThere = Needed;
        }
    }
};

// A trace read as a whole before anything of it is used: Check goes over it
// twice (its lines, then what only the whole shows), Deliver once more, so
// that a sink that writes as it goes writes only of a trace that holds
// together. What is kept between the passes is a few numbers for each
// BlockScan and CodecStart, not the trace.
class TraceReading {
public:
    explicit TraceReading(TraceLines& lines);
    ~TraceReading();
    TraceReading(const TraceReading&) = delete;
    TraceReading& operator=(const TraceReading&) = delete;

    // The first fault, or none. A sink given here has each item as the trace
    // is checked, and must be set aside when a fault comes; data.Held is
    // what the data file holds, and data says what the reads take of it.
    std::optional<TraceFault> Check(TraceSink* sink, DataTaken& data);
    // Once checked: each item again, to a sink.
    std::optional<TraceFault> Deliver(TraceSink& sink);
    // Once checked: the trace's lines.
    std::size_t Lines() const { return lines_count_; }

    // The BlockScan and CodecStart calls, as the first pass finds them.
    struct Owners;

private:
    std::optional<TraceFault> Pass(TraceSink* sink);

    TraceLines& lines_;
    std::unique_ptr<Owners> owners_;
    std::uint64_t dataBytes_ = 0;
    std::size_t lines_count_ = 0;
};

// Reads the whole text into trace; the first fault found, or none.
std::optional<TraceFault> ReadTrace(std::string_view text, Trace& trace);
// Reads the whole text, each item to sink as it is checked (to be set aside
// on a fault); the first fault found, or none.
std::optional<TraceFault> ReadTrace(std::string_view text, TraceSink& sink);

// The sink that keeps a trace whole, for a replay.
class TraceKeeper : public TraceSink {
public:
    explicit TraceKeeper(Trace& trace);
    void Call(const TracedCall& call, std::string_view note) override;
    void Level(const TracedLevel& level, std::size_t scan, std::size_t ordinal) override;
    void Callback(const TracedCallback& callback, std::size_t stream, std::size_t ordinal) override;
    void Mark(const TracedMark& mark) override;
    void Expect(std::size_t calls, std::size_t levels, std::size_t callbacks) override;
    void Finish(std::size_t lines, std::uint64_t dataBytes) override;

private:
    // Each owner, its first item and how many: set on the calls at the end,
    // since an owner's line may come after its first items.
    using Ties = std::vector<std::array<std::size_t, 3>>;
    static void Tie(Ties& ties, std::size_t owner, std::size_t item, std::size_t ordinal);

    Trace& trace_;
    std::vector<TracedCall> pendingReads_;
    Ties levelTies_;
    Ties streamTies_;
};

}  // namespace sim
