#include "TraceLine.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>

#include "AppendFile.h"
#include "TracePlatform.h"

namespace trace {
namespace {

using Clock = std::chrono::steady_clock;

// When the tracer was loaded: the origin of every line's time.
const Clock::time_point loadedAt = Clock::now();

// Large enough for any line, so that each goes out in one write.
constexpr std::size_t kLineBuffer = 16 * 1024;

// Where the lines go. The mutex is held only while one line is written: no
// call waits for another's.
class Sink {
public:
    Sink() {
        const std::optional<std::string> path = EnvironmentText("VKTRACE_JOURNAL");
        if (!path || path->empty()) return;
        const std::string setting = "VKTRACE_JOURNAL=" + standin::Escaped(*path);
        file_ = std::make_unique<standin::AppendFile>(
            *path, setting + ": a line could not be written; the trace is incomplete", Complain);
        if (file_->Opening() == FileOpening::NoReader) {
            Complain(setting + " is a FIFO that no one reads; the trace goes to standard error");
        } else if (file_->File() == nullptr) {
            Complain(setting + " could not be opened; the trace goes to standard error");
        } else {
            path_ = *path;
            std::setvbuf(file_->File(), nullptr, _IOFBF, kLineBuffer);
        }
    }
    Sink(const Sink&) = delete;
    Sink& operator=(const Sink&) = delete;

    void Write(const std::string& line) {
        if (!path_.empty()) return file_->Write(line.data(), line.size());
        // Standard error is the program's and stays unbuffered as it is: one
        // write for the whole line as well.
        std::lock_guard<std::mutex> lock(mutex_);
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fflush(stderr);
    }

    const std::string& Path() const { return path_; }

private:
    std::unique_ptr<standin::AppendFile> file_;
    std::string path_;  // of the file, once it is open
    std::mutex mutex_;  // of standard error
};

Sink& TheSink() {
    static Sink sink;
    return sink;
}

double Seconds(Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

std::string Stamp(unsigned long thread, Clock::time_point at) {
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%.6f T%lu | ", Seconds(at - loadedAt), thread);
    return stamp;
}

void WriteTimed(const Stopwatch& watch, const std::string& journal, const std::string& extra) {
    char duration[32];
    std::snprintf(duration, sizeof duration, " | %.1fus",
                  std::chrono::duration<double, std::micro>(watch.End() - watch.Start()).count());
    TheSink().Write(Stamp(watch.Thread(), watch.Start()) + journal + duration +
                    (extra.empty() ? "" : " | " + extra) + "\n");
}

}  // namespace

Stopwatch::Stopwatch() : thread_(CurrentThreadNumber()), start_(Clock::now()), end_(start_) {}

void WriteCall(const Stopwatch& watch, const char* entryPoint,
               std::initializer_list<std::string> arguments, const std::string& result,
               const std::string& extra) {
    WriteTimed(watch, standin::JournalLine(entryPoint, arguments, result), extra);
}

void WriteCallback(const Stopwatch& watch, const std::string& extra) {
    WriteTimed(watch, "@CodecCallback", extra);
}

void WriteEvent(const char* event, const std::string& detail) {
    TheSink().Write(Stamp(CurrentThreadNumber(), Clock::now()) + standin::EventLine(event, detail) + "\n");
}

const std::string& TraceFile() { return TheSink().Path(); }

void Complain(const std::string& text) {
    const std::string line = "vktrace: " + text + "\n";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

}  // namespace trace
