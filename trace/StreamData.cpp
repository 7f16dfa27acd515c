#include "StreamData.h"

#include <memory>
#include <string>

#include "AppendFile.h"
#include "TraceLine.h"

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
        standin::AppendLock::EachWrite);
    if (file->File() == nullptr) {
        Complain(shown + " could not be opened; the stream's bytes are not kept");
        return nullptr;
    }
    return file;
}

}  // namespace

void RecordDelivered(const void* buffer, std::uint32_t bytes) {
    static const std::unique_ptr<standin::AppendFile> data = OpenDataFile();
    if (data != nullptr && buffer != nullptr && bytes != 0) data->Write(buffer, bytes);
}

}  // namespace trace
