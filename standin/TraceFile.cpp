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

// Why the data file can't serve the reads, or none.
std::optional<std::string> DataFault(const TraceData& data, bool usable, const DataTaken& taken) {
    if (!usable) return "the data file " + standin::Escaped(data.File) + " is not a regular file";
    if (taken.BeyondLine == 0) return std::nullopt;
    return "line " + std::to_string(taken.BeyondLine) + ": the data file " + standin::Escaped(data.File) +
           " holds " + std::to_string(data.Size) + " bytes, the trace has handed out " +
           std::to_string(taken.NeededThere) + " by here";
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

TraceStream::TraceStream(const std::string& path) : path_(path) {}

TraceStream::~TraceStream() = default;

std::optional<std::string> TraceStream::Check(TraceSink* sink) {
    try {
        // The data file's size first, so that the reads are measured against
        // it as they come; it is judged once the trace holds together.
        TraceData data;
        const bool usable = OpenData(path_, data);
        if (data.Data != nullptr) std::fclose(data.Data);
        lines_ = std::make_unique<FileLines>(path_);
        reading_ = std::make_unique<TraceReading>(*lines_);
        DataTaken taken;
        taken.Held = data.Size;
        if (auto fault = reading_->Check(sink, taken)) return Refusal(*fault);
        if (taken.Needed == 0) return std::nullopt;
        return DataFault(data, usable, taken);
    } catch (const std::bad_alloc&) {
        return "the trace can't be held in this process's memory";
    }
}

std::optional<std::string> TraceStream::Deliver(TraceSink& sink) {
    try {
        if (auto fault = reading_->Deliver(sink)) return Refusal(*fault);
        return std::nullopt;
    } catch (const std::bad_alloc&) {
        return "the trace can't be held in this process's memory";
    }
}

}  // namespace sim
