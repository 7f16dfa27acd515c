#include "StreamData.h"

#include <cstdio>
#include <mutex>
#include <string>

#include "JournalFile.h"
#include "TraceLine.h"

namespace trace {
namespace {

class DataFile {
public:
    DataFile() {
        const std::string& trace = TraceFile();
        if (trace.empty()) return;
        const std::string path = trace + ".data";
        file_ = OpenJournalFile(path).File;
        if (file_ == nullptr) Complain(path + " could not be opened; the stream's bytes are not kept");
    }
    ~DataFile() {
        if (file_ != nullptr) std::fclose(file_);
    }
    DataFile(const DataFile&) = delete;
    DataFile& operator=(const DataFile&) = delete;

    void Append(const void* bytes, std::uint32_t size) {
        if (file_ == nullptr || size == 0) return;
        std::lock_guard<std::mutex> lock(mutex_);
        std::fwrite(bytes, 1, size, file_);
        std::fflush(file_);
    }

private:
    std::FILE* file_ = nullptr;
    std::mutex mutex_;
};

}  // namespace

void RecordDelivered(const void* buffer, std::uint32_t bytes) {
    static DataFile data;
    if (buffer != nullptr) data.Append(buffer, bytes);
}

}  // namespace trace
