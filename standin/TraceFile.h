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
};
std::optional<std::string> OpenTraceData(const std::string& path, const Trace& trace, TraceData& data);

class FileLines;

// The trace at path read without keeping it, for a reader that takes it
// item by item: checked whole, with its data file, then handed on. A file
// that can't be read twice (a pipe) is kept in memory as its text.
class TraceStream {
public:
    explicit TraceStream(const std::string& path);
    ~TraceStream();
    TraceStream(const TraceStream&) = delete;
    TraceStream& operator=(const TraceStream&) = delete;

    // Why the trace or its data file can't be read, as ReadTraceFile and
    // OpenTraceData say it; a sink given here has each item as the trace is
    // checked, and is set aside on a refusal.
    std::optional<std::string> Check(TraceSink* sink);
    // Once checked, each item to the sink.
    std::optional<std::string> Deliver(TraceSink& sink);
    // Once checked, the trace's lines.
    std::size_t Lines() const { return reading_->Lines(); }

private:
    std::string path_;
    std::unique_ptr<FileLines> lines_;
    std::unique_ptr<TraceReading> reading_;
};

}  // namespace sim
