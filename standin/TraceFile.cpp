#include "TraceFile.h"

#include <cerrno>
#include <cstring>
#include <new>

#include "Escape.h"
#include "FileUse.h"

namespace sim {
namespace {

// Beyond these a file is not a trace (e.g. /dev/zero, read for ever): the
// longest line the tracer writes is a path, and ten million lines take some
// 400 MB to 1 GB. A 32-bit process must hold the text and what it answers,
// 4 to 8 times the text in all, the more the shorter its lines: under Wine
// 168 MB of a stepsweep trace were read in 714 MB, 128 MiB of the shortest
// calls were more than the process could hold, 64 MiB of them were not.
constexpr std::size_t kLongestLine = std::size_t{1} << 20;
constexpr std::uint64_t kLargestTrace = sizeof(void*) >= 8 ? std::uint64_t{1} << 31 : std::uint64_t{1} << 26;
constexpr std::size_t kBlock = 65536;

std::string Refusal(const TraceFault& fault) {
    return fault.Line == 0 ? fault.Reason : "line " + std::to_string(fault.Line) + ": " + fault.Reason;
}

// The data file opened, and its size; false when it is not a regular file.
bool OpenData(const std::string& path, TraceData& data) {
    data = TraceData{};
    data.File = path + ".data";
    // Read from its start, as far as its size: a regular file alone has both.
    const OpenedFile opened = standin::OpenForUse(data.File, standin::FileUse::Check);
    if (opened.Result == FileOpening::NotUsable) return false;
    data.Data = opened.File;
    if (data.Data != nullptr && std::fseek(data.Data, 0, SEEK_END) == 0) {
        const long end = std::ftell(data.Data);
        data.Size = end > 0 ? static_cast<std::uint64_t>(end) : 0;
        std::fseek(data.Data, 0, SEEK_SET);
    }
    return true;
}

// Why the data file can't serve the reads, or none; offset: what the runs
// before these reads handed out.
std::optional<std::string> DataFault(const TraceData& data, bool usable, const DataTaken& taken,
                                     std::uint64_t offset = 0) {
    if (!usable) return "the data file " + standin::Escaped(data.File) + " is not a regular file";
    if (taken.BeyondLine == 0) return std::nullopt;
    return "line " + std::to_string(taken.BeyondLine) + ": the data file " + standin::Escaped(data.File) +
           " holds " + std::to_string(data.Size) + " bytes, the trace has handed out " +
           std::to_string(offset + taken.NeededThere) + " by here";
}

}  // namespace

// The trace file's lines within the bounds, a block at a time: a regular
// file is read again from its start for each pass, as far as the first pass
// read; any other is kept as its text in the first.
class FileLines : public TraceLines {
public:
    explicit FileLines(std::string path) : path_(std::move(path)) {}
    ~FileLines() override {
        if (file_ != nullptr) std::fclose(file_);
    }
    FileLines(const FileLines&) = delete;
    FileLines& operator=(const FileLines&) = delete;

    bool Rewind(TraceFault& fault) override {
        if (file_ == nullptr && !read_) {
            const OpenedFile opened = standin::OpenForUse(path_, standin::FileUse::Read);
            file_ = opened.File;
            if (file_ == nullptr) {
                fault = {0, std::string("the trace can't be read: ") +
                                (opened.Error == EISDIR ? "it is a folder" : std::strerror(opened.Error))};
                return false;
            }
            again_ = opened.Regular;
        } else if (again_ && std::fseek(file_, 0, SEEK_SET) != 0) {
            fault = {0, std::string("the trace can't be read again: ") + std::strerror(errno)};
            return false;
        }
        if (!read_ || again_) text_.clear();
        at_ = 0;
        offset_ = 0;
        lines_ = 0;
        return true;
    }

    Got Next(std::string_view& line, TraceFault& fault) override {
        // Kept text from an earlier pass.
        if (read_ && !again_) return Cut(line, text_.size());
        for (;;) {
            const auto end = text_.find('\n', at_);
            if (end != std::string::npos) {
                if (end - at_ > kLongestLine) return Long(fault);
                line = std::string_view(text_).substr(at_, end - at_);
                at_ = end + 1;
                ++lines_;
                return Got::Line;
            }
            if (text_.size() - at_ > kLongestLine) return Long(fault);
            if (!More(fault)) return Got::Fault;
            if (ended_) {
                if (at_ < text_.size()) {
                    line = std::string_view(text_).substr(at_);
                    at_ = text_.size();
                    return Got::CutShort;
                }
                return Got::End;
            }
        }
    }

private:
    // The next line of the kept text.
    Got Cut(std::string_view& line, std::size_t size) {
        if (at_ >= size) return Got::End;
        const auto end = text_.find('\n', at_);
        if (end == std::string::npos) {
            line = std::string_view(text_).substr(at_);
            at_ = size;
            return Got::CutShort;
        }
        line = std::string_view(text_).substr(at_, end - at_);
        at_ = end + 1;
        return Got::Line;
    }

    Got Long(TraceFault& fault) const {
        fault = {lines_ + 1, "longer than " + std::to_string(kLongestLine) + " bytes"};
        return Got::Fault;
    }

    // Another block after the text so far; ended_ at the end of the file
    // (of what the first pass read, in a later one).
    bool More(TraceFault& fault) {
        ended_ = false;
        // What a pass has taken goes, unless the text is kept.
        if (again_ && at_ > 0) {
            text_.erase(0, at_);
            at_ = 0;
        }
        char buffer[kBlock];
        const std::uint64_t left = read_ ? size_ - offset_ : kBlock;
        const std::size_t want = left < kBlock ? static_cast<std::size_t>(left) : kBlock;
        const std::size_t got = want == 0 ? 0 : std::fread(buffer, 1, want, file_);
        if (got == 0) {
            if (std::ferror(file_) != 0) {
                fault = {0, "the trace can't be read: a read failed"};
                return false;
            }
            if (read_ && offset_ != size_) {
                fault = {0, "the trace can't be read: it changed while it was read"};
                return false;
            }
            if (!read_ && offset_ == 0) {
                fault = {0, "the trace is empty"};
                return false;
            }
            if (!read_) size_ = offset_;
            read_ = true;
            ended_ = true;
            return true;
        }
        if (!read_ && offset_ + got > kLargestTrace) {
            fault = {0, "the trace is larger than " + std::to_string(kLargestTrace) + " bytes"};
            return false;
        }
        offset_ += got;
        text_.append(buffer, got);
        return true;
    }

    std::string path_;
    std::FILE* file_ = nullptr;
    bool again_ = false;  // read again for each pass, not kept
    bool read_ = false;   // read to its end once: size_ is known
    bool ended_ = false;
    std::uint64_t size_ = 0;
    std::uint64_t offset_ = 0;  // read so far in this pass
    std::string text_;
    std::size_t at_ = 0;      // where the next line begins in text_
    std::size_t lines_ = 0;   // this pass's, so far
};

// One run's lines of a file of appended runs: from the line after `before`
// up to the next line that begins a run, after the run's own first. The
// file is read to its end in each pass all the same, so that a fault of the
// file (a line beyond the bound, a change) is found wherever it is, and a
// pipe's text is kept whole.
class RunLines : public TraceLines {
public:
    RunLines(TraceLines& file, std::size_t before) : file_(file), before_(before) {}

    bool Rewind(TraceFault& fault) override {
        if (!file_.Rewind(fault)) return false;
        begun_ = false;
        given_ = 0;
        next_ = 0;
        std::string_view line;
        for (std::size_t skipped = 0; skipped < before_; ++skipped) {
            const Got got = file_.Next(line, fault);
            if (got == Got::Fault) return false;
            if (got == Got::End) {
                fault = {0, "the trace can't be read: it changed while it was read"};
                return false;
            }
        }
        return true;
    }

    Got Next(std::string_view& line, TraceFault& fault) override {
        if (next_ != 0) return Got::End;
        const Got got = file_.Next(line, fault);
        if (got == Got::Line && BeginsRun(line)) {
            if (begun_) {
                next_ = before_ + given_;
                return Rest(fault);
            }
            begun_ = true;
        }
        if (got == Got::Line || got == Got::CutShort) ++given_;
        return got;
    }

    std::size_t Before() const override { return before_; }
    // After a pass: the line before the next run's first, or 0 at the file's end.
    std::size_t Next() const { return next_; }

private:
    // The lines after the run, read and set aside.
    Got Rest(TraceFault& fault) {
        std::string_view line;
        for (;;) {
            const Got got = file_.Next(line, fault);
            if (got == Got::Fault || got == Got::End) return got;
        }
    }

    TraceLines& file_;
    std::size_t before_;
    bool begun_ = false;  // its @Loaded or @NotLoaded seen
    std::size_t given_ = 0;
    std::size_t next_ = 0;
};

std::optional<std::string> ReadTraceFile(const std::string& path, Trace& trace) {
    // A trace within the bounds may still be more than this process can
    // hold (a 32-bit one, a limit on its memory): refused like any other,
    // before anything is answered from it.
    try {
        FileLines lines(path);
        TraceReading reading(lines);
        TraceKeeper keeper(trace);
        DataTaken taken;
        if (auto fault = reading.Check(&keeper, taken)) {
            trace = Trace{};
            return Refusal(*fault);
        }
        return std::nullopt;
    } catch (const std::bad_alloc&) {
        trace = Trace{};
        return "the trace can't be held in this process's memory";
    }
}

std::optional<std::string> OpenTraceData(const std::string& path, const Trace& trace, TraceData& data) {
    data = TraceData{};
    if (trace.DataBytes == 0) return std::nullopt;
    const bool usable = OpenData(path, data);
    DataTaken taken;
    taken.Held = data.Size;
    for (const TracedCallback& callback : trace.Callbacks) {
        for (const TracedCall& read : callback.Reads) taken.Take(read);
    }
    return DataFault(data, usable, taken);
}

bool RewindTraceData(const TraceData& data) {
    if (std::fseek(data.Data, 0, SEEK_SET) != 0) return false;
    // In steps that a 32-bit long holds.
    constexpr std::uint64_t kStep = std::uint64_t{1} << 30;
    for (std::uint64_t left = data.Offset; left > 0;) {
        const std::uint64_t step = left < kStep ? left : kStep;
        if (std::fseek(data.Data, static_cast<long>(step), SEEK_CUR) != 0) return false;
        left -= step;
    }
    return true;
}

std::optional<std::string> ReadTraceRun(const std::string& path, std::size_t run, Trace& trace, TraceData& data,
                                        std::size_t& runs) {
    trace = Trace{};
    data = TraceData{};
    runs = 0;
    std::uint64_t offset = 0;
    try {
        TraceStream stream(path);
        if (auto reason = stream.Check(nullptr)) return reason;
        runs = stream.Runs().size();
        if (run >= runs) return std::nullopt;
        offset = stream.Runs()[run].DataOffset;
        TraceKeeper keeper(trace);
        if (auto reason = stream.Deliver(run, keeper)) {
            trace = Trace{};
            return reason;
        }
    } catch (const std::bad_alloc&) {
        trace = Trace{};
        return "the trace can't be held in this process's memory";
    }
    if (trace.DataBytes == 0) return std::nullopt;
    // Checked with the file, which holds the run's bytes.
    const bool usable = OpenData(path, data);
    data.Offset = offset;
    if (!usable) return DataFault(data, usable, DataTaken{});
    if (data.Data == nullptr || !RewindTraceData(data)) {
        return "the data file " + standin::Escaped(data.File) + " can't be read";
    }
    return std::nullopt;
}

TraceStream::TraceStream(const std::string& path) : path_(path) {}

TraceStream::~TraceStream() = default;

std::optional<std::string> TraceStream::Check(TraceSink* sink) {
    try {
        // The data file's size first, so that the reads are measured against
        // it as they come; it is judged once the run holds together.
        TraceData data;
        const bool usable = OpenData(path_, data);
        if (data.Data != nullptr) std::fclose(data.Data);
        lines_ = std::make_unique<FileLines>(path_);
        runLines_.clear();
        readings_.clear();
        runs_.clear();
        std::size_t before = 0;
        std::uint64_t offset = 0;
        do {
            runLines_.push_back(std::make_unique<RunLines>(*lines_, before));
            readings_.push_back(std::make_unique<TraceReading>(*runLines_.back()));
            DataTaken taken;
            // The runs before took no more than the file holds.
            taken.Held = data.Size - offset;
            if (auto fault = readings_.back()->Check(sink, taken)) return Refusal(*fault);
            if (taken.Needed != 0) {
                if (auto fault = DataFault(data, usable, taken, offset)) return fault;
            }
            runs_.push_back({before + 1, readings_.back()->Lines(), offset, taken.Needed});
            offset += taken.Needed;
            before = runLines_.back()->Next();
        } while (before != 0);
        return std::nullopt;
    } catch (const std::bad_alloc&) {
        return "the trace can't be held in this process's memory";
    }
}

std::optional<std::string> TraceStream::Deliver(TraceSink& sink) {
    for (std::size_t run = 0; run < readings_.size(); ++run) {
        if (auto reason = Deliver(run, sink)) return reason;
    }
    return std::nullopt;
}

std::optional<std::string> TraceStream::Deliver(std::size_t run, TraceSink& sink) {
    try {
        if (auto fault = readings_[run]->Deliver(sink)) return Refusal(*fault);
        return std::nullopt;
    } catch (const std::bad_alloc&) {
        return "the trace can't be held in this process's memory";
    }
}

}  // namespace sim
