// A trace as the tests read it: each line split at its " | " separators and
// checked for its form, and the calls split by thread as the simulated
// library's journal splits them.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Harness.h"

namespace e2e {

// One line of the trace, split at its " | " separators.
struct TraceLine {
    double Seconds = -1;
    std::string Thread;
    std::string Journal;                  // as the simulated library journals it
    std::optional<double> Microseconds;   // calls and callbacks only
    std::string Extra;
    std::string Text;                     // the whole line, for messages

    bool IsCall() const { return Microseconds.has_value() && Journal.front() != '@'; }
    bool IsCallback() const { return Journal == "@CodecCallback"; }
    // The scan watch's "@ScanLevel <slot> <level>".
    bool IsLevel() const { return Journal.rfind("@ScanLevel ", 0) == 0; }
    bool IsEvent() const { return Journal.front() == '@' && !IsCallback() && !IsLevel(); }
};

std::vector<std::string> Split(const std::string& text, const std::string& separator);

// Each line must be whole and of its form: a torn or interleaved line fails there.
std::vector<TraceLine> ParseTrace(const std::string& text);

std::vector<std::string> JournalsOf(const std::vector<TraceLine>& lines);

std::vector<TraceLine> Where(const std::vector<TraceLine>& lines,
                             const std::function<bool(const TraceLine&)>& keep);

// The simulated library's journal split as the trace splits it: the calls of
// the program's thread, and what the library's thread did (its callbacks and
// the CodecReads in them, in order).
struct ByThread {
    std::vector<std::string> Program;
    std::vector<std::string> Library;
};

ByThread SimulatorByThread(const Journal& journal);

// The trace with calls of the shortest kind after its last (at 0.9 s),
// up to the size in bytes: the run's own calls stay as they were.
std::string Padded(const std::string& trace, std::size_t bytes);
ByThread TraceByThread(const std::vector<TraceLine>& lines);

}  // namespace e2e
