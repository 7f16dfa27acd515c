// vktrace summary: where the time went, on one screen, gathered as the trace
// is read so that a trace of millions of calls takes little memory.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Durations.h"
#include "Table.h"
#include "TraceFile.h"
#include "TraceReader.h"

class Summary : public sim::TraceSink {
public:
    explicit Summary(std::string file) : file_(std::move(file)) {}

    void Call(const sim::TracedCall& call, std::string_view note) override;
    void Level(const sim::TracedLevel& level, std::size_t scan, std::size_t ordinal) override;
    void Callback(const sim::TracedCallback& callback, std::size_t stream, std::size_t ordinal) override;
    void Mark(const sim::TracedMark& mark) override;
    void Finish(std::size_t lines, std::uint64_t dataBytes) override;

    // The summary of a trace that has been read whole.
    void Print(std::FILE* out);
    // ...of one run of a file of appended runs, headed by its number and
    // where it begins.
    void PrintRun(std::FILE* out, std::size_t run, std::size_t runs, std::size_t first);
    // Its table of the calls per thread and entry point, the most time
    // first, the header row first.
    std::vector<Row> CallRows();

private:
    struct Group {
        DurationSample Ns;
        std::size_t Failed = 0;
    };
    struct Scan {
        std::size_t Line = 0;
        std::int64_t StartNs = 0;
        std::size_t Table = 0;
    };
    struct Fill {
        std::size_t Levels = 0;
        std::int64_t FirstNs = 0, LastNs = 0;  // when its first and last level came
    };
    struct Stream {
        std::size_t Line = 0;
        std::size_t Callbacks = 0;
        std::uint64_t Bytes = 0;
        std::int64_t FirstNs = 0, LastNs = 0;  // its first and last callback's start
        std::int64_t GapNs = 0;
        std::size_t GapLine = 0;
    };
    using Listed = std::vector<std::pair<std::size_t, std::string>>;

    void Count(std::uint64_t thread, std::string_view name, std::int64_t ns, bool failed);
    void Reach(std::int64_t ns) { end_ = std::max(end_, ns); }
    // Counts a line of a list; true while the list shows it.
    static bool Listing(std::size_t& all);
    void PrintRest(std::FILE* out);
    void PrintCalls(std::FILE* out);
    void PrintScans(std::FILE* out) const;
    void PrintStreams(std::FILE* out) const;
    void PrintMarks(std::FILE* out) const;

    std::string file_;
    std::size_t lines_ = 0;
    std::string library_ = "no @Loaded line";
    std::optional<sim::TracedMark> begun_;  // its @Loaded or @NotLoaded
    std::size_t calls_ = 0;  // so far, but the reads
    std::int64_t firstNs_ = 0;
    std::int64_t end_ = 0;
    // The table's key: thread, entry point ("@CodecCallback" for the callback).
    std::map<std::pair<std::uint64_t, std::string_view>, Group> groups_;
    std::vector<std::pair<std::size_t, Scan>> scans_;  // the first few that did not fail, by call
    std::size_t allScans_ = 0;
    std::map<std::size_t, Fill> fills_;  // by the scan's call
    std::map<std::size_t, Stream> streams_;  // by the CodecStart's call
    std::uint64_t pendingBytes_ = 0;  // the reads' since the last callback
    Listed losses_, departures_, failures_;
    std::size_t allLosses_ = 0, allDepartures_ = 0, allFailures_ = 0;
};

// The summaries of a file of runs appended one after another, a run each,
// as the reader hands on run after run (each ended by its Finish).
class RunSummaries : public sim::TraceSink {
public:
    explicit RunSummaries(std::string file) : file_(std::move(file)) {}

    void Call(const sim::TracedCall& call, std::string_view note) override { Current().Call(call, note); }
    void Level(const sim::TracedLevel& level, std::size_t scan, std::size_t ordinal) override {
        Current().Level(level, scan, ordinal);
    }
    void Callback(const sim::TracedCallback& callback, std::size_t stream, std::size_t ordinal) override {
        Current().Callback(callback, stream, ordinal);
    }
    void Mark(const sim::TracedMark& mark) override { Current().Mark(mark); }
    void Finish(std::size_t lines, std::uint64_t dataBytes) override {
        Current().Finish(lines, dataBytes);
        ended_ = true;
    }

    // A file of one run as Summary prints it; of more, a line for the file,
    // then each run's.
    void Print(std::FILE* out, const std::vector<sim::TraceRun>& runs);

private:
    Summary& Current();

    std::string file_;
    std::vector<std::unique_ptr<Summary>> runs_;
    bool ended_ = true;
};
