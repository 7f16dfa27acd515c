// The trace: one line per call, written whole, into the file that
// VKTRACE_JOURNAL names (appended to), or to standard error without it or
// when it names another file of the run (the replay's trace, the journal).
//
//   <seconds since load> T<thread> | <journal line> | <microseconds>us | <extra>
//
// The fields are separated by " | ". The second is the line that the
// simulated library journals for the same call ("Name arg ... -> result",
// pointers as ptr or null); the duration and the extra come with calls only,
// the extra only where there is something to add. Each line is written when
// its call has returned, in one write, before the call returns to the
// program; its time is when the call began.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "Escape.h"
#include "JournalLine.h"

namespace trace {

// The journal's form of an argument or a result: a number, or ptr/null.
using standin::Argument;
using standin::ArgumentText;
using standin::LineText;

// One call as it is timed, on the thread that makes it.
class Stopwatch {
public:
    Stopwatch();
    void Stop() { end_ = std::chrono::steady_clock::now(); }

    unsigned long Thread() const { return thread_; }
    std::chrono::steady_clock::time_point Start() const { return start_; }
    std::chrono::steady_clock::time_point End() const { return end_; }

private:
    unsigned long thread_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point end_;
};

// One line of the trace, built in place behind its time and thread, and
// written whole by Write.
class TraceLine {
public:
    // Of the call the watch timed: when it began, on its thread.
    explicit TraceLine(const Stopwatch& watch);
    // Of this moment, on this thread: a line of the tracer's own.
    TraceLine();

    LineText& Text() { return text_; }
    // " | <duration>us" of the watched call.
    void AddDuration(const Stopwatch& watch);
    // " | " and what extra(Text()) appends; nothing when it appends nothing.
    template <typename Extra>
    void AddExtra(Extra extra) {
        const std::size_t before = text_.Size();
        text_ << " | ";
        const std::size_t after = text_.Size();
        extra(text_);
        if (text_.Size() == after) text_.Truncate(before);
    }
    // Ends the line and writes it.
    void Write();

private:
    LineText text_;
};

// A call that the maker's library answered; extra(LineText&) appends what the
// line adds for a reader.
template <typename Result, typename Extra, typename... Arguments>
void WriteCall(const Stopwatch& watch, const char* entryPoint, Result result, Extra extra,
               const Arguments&... arguments) {
    TraceLine line(watch);
    standin::AppendCall(line.Text(), entryPoint, arguments...);
    standin::AddResult(line.Text(), ArgumentText(result).View());
    line.AddDuration(watch);
    line.AddExtra(extra);
    line.Write();
}
// A call of the program's codec callback, made by the library's thread; its
// journal line is the simulated library's "@CodecCallback".
void WriteCallback(const Stopwatch& watch, std::uint32_t result);
// A line of the tracer's own, "@Event detail", of this moment and thread.
void WriteEvent(const char* event, std::string_view detail);
// The same, of the moment the watch started: lines of one look alike in time.
void WriteEvent(const char* event, std::string_view detail, const Stopwatch& at);

// The file the trace goes to; empty when it goes to standard error.
const std::string& TraceFile();
// Whether that file is a regular one, not a device or a FIFO.
bool TraceFileIsRegular();

// The maker's file name this tracer is built under, e.g. "vkq210api.dll".
const char* LibraryFile();

// A line for the person at the console, on standard error, named after the
// library as the simulated one's are: "tracing vkq210api.dll: <text>", what
// the tracer could not do, and what to set. Text from outside in it goes
// through Escaped.
void Complain(const std::string& text);

}  // namespace trace
