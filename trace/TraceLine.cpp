#include "TraceLine.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>

#include "AppendFile.h"
#include "FileUse.h"
#include "TracePlatform.h"
#include "WriteSource.h"

namespace trace {
namespace {

using Clock = std::chrono::steady_clock;

// When the tracer was loaded: the origin of every line's time.
const Clock::time_point loadedAt = Clock::now();

// The part the file already has in this run, if any, by whatever name
// (another spelling, a link): the trace that the simulated library replays,
// which a second run appended to could no longer replay, or its data file;
// or the library's journal, whose lines would mix with the trace's. Asked of
// a regular file alone: a device or a FIFO keeps nothing, and may take both
// (/dev/null).
std::optional<std::string> OtherPart(const std::string& path) {
    const std::optional<std::string> replayed = EnvironmentText("VKSIM_REPLAY");
    const std::optional<std::string> journal = EnvironmentText("VKSIM_JOURNAL");
    if (replayed && standin::SameFile(path, *replayed)) {
        return "VKSIM_REPLAY's trace, which the simulated library replays";
    }
    if (replayed && standin::SameFile(path, *replayed + ".data")) return "the data file of VKSIM_REPLAY's trace";
    if (journal && standin::SameFile(path, *journal)) return "VKSIM_JOURNAL's file, the simulated library's journal";
    return std::nullopt;
}

// Asked of the platform once per thread: a system call on some.
unsigned long ThisThread() {
    thread_local const unsigned long number = CurrentThreadNumber();
    return number;
}

std::int64_t Nanoseconds(Clock::duration duration) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(duration).count();
}

// "<seconds since load> T<thread> | ".
void AddStamp(LineText& text, unsigned long thread, Clock::time_point at) {
    standin::AddFixedPoint<1'000'000'000, 6>(text, Nanoseconds(at - loadedAt));
    text << " T" << ArgumentText(thread) << " | ";
}

// Where the lines go. The mutex is held only while one line is written: no
// call waits for another's.
//
// A line the file does not take whole (a full disk, a size limit) is lost,
// and so is every line after it until the file takes a write again: then a
// mark says how many, from when, before anything else, and at the end if
// the file takes none. A line the file took a piece of is ended by the
// mark's write, newline and mark in one, so that no other process's line
// comes between them, and the mark says the line before it is that piece.
class Sink {
public:
    Sink() {
        const std::optional<std::string> path = EnvironmentText("VKTRACE_JOURNAL");
        if (!path || path->empty()) return;
        const std::string setting = "VKTRACE_JOURNAL=" + standin::Escaped(*path);
        file_ = std::make_unique<standin::AppendFile>(
            *path, setting + ": a line could not be written; the trace is incomplete", Complain,
            standin::AppendLock::EachWrite, TraceWrite);
        // Opened before it is compared, as it is then sure to exist; an
        // existing file is all it can be the same as.
        const std::optional<std::string> part = file_->Regular() ? OtherPart(*path) : std::nullopt;
        if (file_->Opening() == FileOpening::NoReader) {
            Complain(setting + " is a FIFO that no one reads; the trace goes to standard error");
        } else if (file_->File() == nullptr) {
            Complain(setting + " could not be opened; the trace goes to standard error");
        } else if (part) {
            file_.reset();
            Complain(setting + " is " + *part + "; the trace goes to standard error");
        } else {
            path_ = *path;
        }
    }
    Sink(const Sink&) = delete;
    Sink& operator=(const Sink&) = delete;
    ~Sink() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!path_.empty()) Settle();
    }

    void Write(std::string_view line) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!path_.empty()) {
            const std::size_t written = Settle() ? file_->Write(line.data(), line.size()) : 0;
            if (written < line.size() && lost_++ == 0) {
                from_.assign(line.substr(0, line.find(' ')));
                torn_ = written > 0;
            }
            return;
        }
        // Standard error is the program's and stays unbuffered as it is: one
        // write for the whole line as well.
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fflush(stderr);
    }

    const std::string& Path() const { return path_; }
    bool Regular() const { return !path_.empty() && file_->Regular(); }

private:
    // Whether the file owes nothing of the trace: a mark begun is finished,
    // and the lines lost are marked, if the file takes the writes.
    bool Settle() {
        if (!rest_.empty()) {
            rest_.erase(0, file_->Write(rest_.data(), rest_.size()));
            if (!rest_.empty()) return false;
        }
        if (lost_ == 0) return true;
        LineText mark;
        if (torn_) mark << "\n";
        AddStamp(mark, ThisThread(), Clock::now());
        mark << "@LinesLost " << ArgumentText(lost_) << (lost_ == 1 ? " line" : " lines") << " from " << from_;
        if (torn_) mark << ", the first cut short";
        mark << "\n";
        const std::size_t written = file_->Write(mark.View().data(), mark.Size());
        if (written == 0) return false;
        lost_ = 0;
        torn_ = false;
        rest_.assign(mark.View().substr(written));
        return rest_.empty();
    }

    std::unique_ptr<standin::AppendFile> file_;
    std::string path_;  // of the file, once it is open
    std::mutex mutex_;  // of the lines' order and what is lost, or of standard error
    std::size_t lost_ = 0;  // lines not written since the last mark
    std::string from_;      // the first one's time, as its line has it
    bool torn_ = false;     // the file ends in a piece of that line
    std::string rest_;      // of a mark that the file took a piece of
};

Sink& TheSink() {
    static Sink sink;
    return sink;
}

}  // namespace

Stopwatch::Stopwatch() : thread_(ThisThread()), start_(Clock::now()), end_(start_) {}

TraceLine::TraceLine(const Stopwatch& watch) { AddStamp(text_, watch.Thread(), watch.Start()); }

TraceLine::TraceLine() { AddStamp(text_, ThisThread(), Clock::now()); }

void TraceLine::AddDuration(const Stopwatch& watch) {
    text_ << " | ";
    standin::AddFixedPoint<1'000, 1>(text_, Nanoseconds(watch.End() - watch.Start()));
    text_ << "us";
}

void TraceLine::Write() {
    text_ << '\n';
    TheSink().Write(text_.View());
}

void WriteCallback(const Stopwatch& watch, std::uint32_t result) {
    TraceLine line(watch);
    standin::AppendEvent(line.Text(), "CodecCallback", {});
    line.AddDuration(watch);
    line.AddExtra([result](LineText& text) { text << "result " << ArgumentText(result); });
    line.Write();
}

void WriteEvent(const char* event, std::string_view detail) {
    TraceLine line;
    standin::AppendEvent(line.Text(), event, detail);
    line.Write();
}

void WriteEvent(const char* event, std::string_view detail, const Stopwatch& at) {
    TraceLine line(at);
    standin::AppendEvent(line.Text(), event, detail);
    line.Write();
}

const std::string& TraceFile() { return TheSink().Path(); }

bool TraceFileIsRegular() { return TheSink().Regular(); }

void Complain(const std::string& text) {
    const std::string line = std::string("tracing ") + LibraryFile() + ": " + text + "\n";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

}  // namespace trace
