// A trace file as its readers take it (the replay, vktrace): the whole text
// within bounds, read by the one reader, and the data file beside it, which
// must hold what the trace's CodecRead calls handed out. A refusal is one
// line that each reader puts after its own name for the file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TraceReader.h"

namespace sim {

// Reads and parses the trace at path; why not, e.g. "line 3: longer than
// 1048576 bytes", "the trace is empty", "line 12: not a line of a trace".
std::optional<std::string> ReadTraceFile(const std::string& path, Trace& trace);

// The trace's data file, path with ".data", opened to read from its start
// (null when the trace hands out no bytes); why it can't serve the trace,
// e.g. "the data file t.txt.data is not a regular file". The caller closes it.
struct TraceData {
    std::string File;
    std::FILE* Data = nullptr;
    std::uint64_t Size = 0;
    std::uint64_t Offset = 0;  // where the run's bytes begin: after the runs' before it
};
std::optional<std::string> OpenTraceData(const std::string& path, const Trace& trace, TraceData& data);

// Back to the run's first byte of the data file; false when it can't be reached.
bool RewindTraceData(const TraceData& data);

// A run of a file of runs appended one after another (each from its
// @Loaded or @NotLoaded line; times restart in each): its lines, numbered as
// the file's, and its bytes in the data file, which follow the bytes of the
// runs before it.
struct TraceRun {
    std::size_t First = 0;  // its first line
    std::size_t Lines = 0;
    std::uint64_t DataOffset = 0;
    std::uint64_t DataBytes = 0;
};

// The run (from 0) of the file of runs at path kept whole, the file checked
// as TraceStream checks it, and the data file opened at the run's bytes
// (null when the run hands out none); runs: how many the file holds. A run
// beyond them is no refusal: trace is left empty.
std::optional<std::string> ReadTraceRun(const std::string& path, std::size_t run, Trace& trace, TraceData& data,
                                        std::size_t& runs);

class FileLines;
class RunLines;

// The trace at path read without keeping it, for a reader that takes it
// item by item: checked whole, with its data file, then handed on. A file
// that can't be read twice (a pipe) is kept in memory as its text. A file of
// appended runs is taken run by run, each checked on its own.
class TraceStream {
public:
    explicit TraceStream(const std::string& path);
    ~TraceStream();
    TraceStream(const TraceStream&) = delete;
    TraceStream& operator=(const TraceStream&) = delete;

    // Why the trace or its data file can't be read, as ReadTraceFile and
    // OpenTraceData say it; a sink given here has each item as the trace is
    // checked (each run ended by its Finish), and is set aside on a refusal.
    std::optional<std::string> Check(TraceSink* sink);
    // Once checked, each item to the sink, run by run.
    std::optional<std::string> Deliver(TraceSink& sink);
    // Once checked, the items of one run (from 0).
    std::optional<std::string> Deliver(std::size_t run, TraceSink& sink);
    // Once checked, the file's runs, and its lines.
    const std::vector<TraceRun>& Runs() const { return runs_; }
    std::size_t Lines() const { return runs_.empty() ? 0 : runs_.back().First - 1 + runs_.back().Lines; }

private:
    std::string path_;
    std::unique_ptr<FileLines> lines_;
    std::vector<std::unique_ptr<RunLines>> runLines_;
    std::vector<std::unique_ptr<TraceReading>> readings_;
    std::vector<TraceRun> runs_;
};

}  // namespace sim
