#include "StreamData.h"

#include <memory>
#include <mutex>
#include <string>

#include "AppendFile.h"
#include "TraceLine.h"
#include "WriteSource.h"

namespace trace {
namespace {

std::unique_ptr<standin::AppendFile> OpenDataFile() {
    const std::string& trace = TraceFile();
    if (trace.empty()) return nullptr;
    // Beside a device or a FIFO a data file would be a regular file of its
    // own (/dev/null.data), which every run appends to and no trace reads.
    if (!TraceFileIsRegular()) {
        WriteEvent("StreamNotKept", "the trace is not a regular file, and gets no data file beside it");
        Complain("VKTRACE_JOURNAL=" + standin::Escaped(trace) +
                 " is not a regular file, and gets no data file beside it; the stream's bytes are not kept");
        return nullptr;
    }
    const std::string path = trace + ".data";
    const std::string shown = standin::Escaped(path);
    auto file = std::make_unique<standin::AppendFile>(
        path, shown + ": bytes could not be written; the stream's bytes are incomplete", Complain,
        standin::AppendLock::EachWrite, TraceWrite);
    if (file->File() == nullptr) {
        WriteEvent("StreamLost", "the data file could not be opened; no read's bytes are kept");
        Complain(shown + " could not be opened; the stream's bytes are not kept");
    }
    return file;
}

// The data file, if the trace has one, and whether it still keeps the
// reads' bytes.
struct DataFile {
    DataFile() : File(OpenDataFile()), Keeps(File == nullptr || File->File() != nullptr) {}

    std::unique_ptr<standin::AppendFile> File;
    bool Keeps;
    std::uint64_t Held = 0;  // the bytes of the reads it kept
    std::mutex Mutex;        // of the reads' order in it, and of the rest
};

DataFile& TheDataFile() {
    static DataFile data;
    return data;
}

}  // namespace

bool RecordDelivered(const void* buffer, std::uint32_t bytes) {
    DataFile& data = TheDataFile();
    if (data.File == nullptr || buffer == nullptr || bytes == 0) return true;
    std::lock_guard<std::mutex> lock(data.Mutex);
    if (!data.Keeps) return false;
    const std::size_t written = data.File->Write(buffer, bytes);
    if (written == bytes) {
        data.Held += bytes;
        return true;
    }
    // A piece of the read after the bytes kept is no read's.
    data.Keeps = false;
    WriteEvent("StreamLost", std::to_string(data.Held) + " bytes kept, then " + std::to_string(written) + " of a read's " +
                                 std::to_string(bytes) + "; no read's bytes are kept from here");
    return false;
}

}  // namespace trace
