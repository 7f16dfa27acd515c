#include "TraceFile.h"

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

// Reads the whole trace; false, and why not, when it can't, or it is beyond
// the bounds.
bool ReadWhole(const std::string& path, std::string& text, std::string& reason) {
    const OpenedFile opened = standin::OpenForUse(path, standin::FileUse::Read);
    std::FILE* file = opened.File;
    if (file == nullptr) {
        reason = std::string("the trace can't be read: ") + std::strerror(opened.Error);
        return false;
    }
    char buffer[65536];
    std::size_t lineStart = 0;
    std::size_t lines = 1;
    for (std::size_t got; reason.empty() && (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
        if (text.size() + got > kLargestTrace) {
            reason = "the trace is larger than " + std::to_string(kLargestTrace) + " bytes";
            break;
        }
        const std::size_t from = text.size();
        text.append(buffer, got);
        for (std::size_t end = text.find('\n', from); end != std::string::npos; end = text.find('\n', end + 1)) {
            if (end - lineStart > kLongestLine) break;
            lineStart = end + 1;
            ++lines;
        }
        if (text.size() - lineStart > kLongestLine) {
            reason = "line " + std::to_string(lines) + ": longer than " + std::to_string(kLongestLine) + " bytes";
        }
    }
    if (reason.empty() && std::ferror(file) != 0) reason = "the trace can't be read: a read failed";
    std::fclose(file);
    return reason.empty();
}

// The line of the first read that the data file can't hold, or 0.
std::size_t FirstReadBeyond(const Trace& trace, std::uint64_t size, std::uint64_t& needed) {
    needed = 0;
    for (const TracedCallback& callback : trace.Callbacks) {
        for (const TracedCall& read : callback.Reads) {
            needed += read.Bytes;
            if (needed > size) return read.Line;
        }
    }
    return 0;
}

}  // namespace

std::optional<std::string> ReadTraceFile(const std::string& path, Trace& trace) {
    // A trace within the bounds may still be more than this process can
    // hold (a 32-bit one, a limit on its memory): refused like any other,
    // before anything is answered from it.
    try {
        std::string text;
        std::string reason;
        if (!ReadWhole(path, text, reason)) return reason;
        // Nothing to answer from: an empty file, or a FIFO that no one writes.
        if (text.empty()) return "the trace is empty";
        if (auto fault = ReadTrace(text, trace)) return "line " + std::to_string(fault->Line) + ": " + fault->Reason;
        return std::nullopt;
    } catch (const std::bad_alloc&) {
        trace = Trace{};
        return "the trace can't be held in this process's memory";
    }
}

std::optional<std::string> OpenTraceData(const std::string& path, const Trace& trace, TraceData& data) {
    data = TraceData{};
    if (trace.DataBytes == 0) return std::nullopt;
    data.File = path + ".data";
    // Read from its start, as far as its size: a regular file alone has both.
    const OpenedFile opened = standin::OpenForUse(data.File, standin::FileUse::Check);
    if (opened.Result == FileOpening::NotUsable) {
        return "the data file " + standin::Escaped(data.File) + " is not a regular file";
    }
    data.Data = opened.File;
    if (data.Data != nullptr && std::fseek(data.Data, 0, SEEK_END) == 0) {
        const long end = std::ftell(data.Data);
        data.Size = end > 0 ? static_cast<std::uint64_t>(end) : 0;
        std::fseek(data.Data, 0, SEEK_SET);
    }
    std::uint64_t needed = 0;
    const std::size_t line = FirstReadBeyond(trace, data.Size, needed);
    if (line == 0) return std::nullopt;
    return "line " + std::to_string(line) + ": the data file " + standin::Escaped(data.File) + " holds " +
           std::to_string(data.Size) + " bytes, the trace has handed out " + std::to_string(needed) + " by here";
}

}  // namespace sim
