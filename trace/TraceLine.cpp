#include "TraceLine.h"

#include <cstdio>
#include <mutex>
#include <optional>

#include "JournalFile.h"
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
        setting_ = "VKTRACE_JOURNAL=" + *path;
        const OpenedJournal opened = OpenJournalFile(*path);
        file_ = opened.File;
        if (opened.Result == JournalOpening::NoReader) {
            Complain(setting_ + " is a FIFO that no one reads; the trace goes to standard error");
            return;
        }
        if (file_ != nullptr) path_ = *path;
        if (file_ == nullptr) {
            Complain(setting_ + " could not be opened; the trace goes to standard error");
            return;
        }
        std::setvbuf(file_, nullptr, _IOFBF, kLineBuffer);
    }
    ~Sink() {
        if (file_ != nullptr) std::fclose(file_);
    }
    Sink(const Sink&) = delete;
    Sink& operator=(const Sink&) = delete;

    void Write(const std::string& line) {
        std::lock_guard<std::mutex> lock(mutex_);
        // Standard error is the program's and stays unbuffered as it is: one
        // write for the whole line as well.
        std::FILE* out = file_ != nullptr ? file_ : stderr;
        const bool written =
            std::fwrite(line.data(), 1, line.size(), out) == line.size() && std::fflush(out) == 0;
        // A failure of the trace's own file is said once; the run goes on
        // without the lines that are lost.
        if (!written && out != stderr && !writeFailed_) {
            writeFailed_ = true;
            Complain(setting_ + ": a line could not be written; the trace is incomplete");
        }
    }

    const std::string& Path() const { return path_; }

private:
    std::FILE* file_ = nullptr;
    std::string setting_;
    bool writeFailed_ = false;
    std::string path_;  // of the file, once it is open
    std::mutex mutex_;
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

std::string Argument(const void* pointer) { return pointer != nullptr ? "ptr" : "null"; }

std::string Argument(CodecCallback callback) { return callback != nullptr ? "ptr" : "null"; }

std::string JournalText(const char* entryPoint, std::initializer_list<std::string> arguments,
                        const std::string& result) {
    std::string text = entryPoint;
    for (const std::string& argument : arguments) text += " " + argument;
    return text + " -> " + result;
}

Stopwatch::Stopwatch() : thread_(CurrentThreadNumber()), start_(Clock::now()), end_(start_) {}

void WriteCall(const Stopwatch& watch, const char* entryPoint,
               std::initializer_list<std::string> arguments, const std::string& result,
               const std::string& extra) {
    WriteTimed(watch, JournalText(entryPoint, arguments, result), extra);
}

void WriteCallback(const Stopwatch& watch, const std::string& extra) {
    WriteTimed(watch, "@CodecCallback", extra);
}

void WriteEvent(const char* event, const std::string& detail) {
    TheSink().Write(Stamp(CurrentThreadNumber(), Clock::now()) + "@" + event +
                    (detail.empty() ? "" : " " + detail) + "\n");
}

const std::string& TraceFile() { return TheSink().Path(); }

void Complain(const std::string& text) {
    const std::string line = "vktrace: " + text + "\n";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

}  // namespace trace
