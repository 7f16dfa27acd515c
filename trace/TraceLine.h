// The trace: one line per call, written whole, into the file that
// VKTRACE_JOURNAL names (appended to), or to standard error without it.
//
//   <seconds since load> T<thread> | <journal line> | <microseconds>us | <extra>
//
// The fields are separated by " | ". The second is the line that the
// simulated library journals for the same call ("Name arg ... -> result",
// pointers as ptr or null); the duration and the extra come with calls only,
// the extra only where there is something to add. Each line is written when
// its call has returned; its time is when the call began.
#pragma once

#include <chrono>
#include <initializer_list>
#include <string>

#include "Escape.h"
#include "JournalLine.h"

namespace trace {

// The journal's form of an argument or a result: a number, or ptr/null.
using standin::Argument;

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

// A call that the maker's library answered.
void WriteCall(const Stopwatch& watch, const char* entryPoint,
               std::initializer_list<std::string> arguments, const std::string& result,
               const std::string& extra = {});
// A call of the program's codec callback, made by the library's thread; its
// journal line is the simulated library's "@CodecCallback".
void WriteCallback(const Stopwatch& watch, const std::string& extra);
// A line of the tracer's own, "@Event detail", of this moment and thread.
void WriteEvent(const char* event, const std::string& detail);

// The file the trace goes to; empty when it goes to standard error.
const std::string& TraceFile();

// A line for the person at the console, on standard error: what the tracer
// could not do, and what to set. Text from outside in it goes through Escaped.
void Complain(const std::string& text);

}  // namespace trace
