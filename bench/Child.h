// Runs one program for the bench, through the small launcher, and times it:
// its start, the arrival of its lines on the pipe, its end, and what the
// kernel counted for it (CPU time, peak resident memory, voluntary context
// switches).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

struct ChildSpec {
    std::string Program;  // full path
    std::vector<std::string> Arguments;
    std::string Folder;  // the child's current directory
    // Simulator settings, names without the VKSIM_ prefix. The bench's own
    // VKSIM_ variables are not handed on, so that only these count.
    std::vector<std::pair<std::string, std::string>> Settings;
    // Other variables, as they stand (the tracer's VKTRACE_ ones); the
    // bench's own VKTRACE_ variables are not handed on either.
    std::vector<std::pair<std::string, std::string>> Environment;
    // The arrival of the first line that begins with this text is kept.
    std::string Mark;
    // Standard output into this file instead of the bench's pipe, so that no
    // line wakes the bench; then no line is timed, only counted.
    std::string OutputFile;
};

struct ChildRun {
    bool Completed = false;     // ran, ended by itself, exit code 0
    Clock::time_point Started;  // just before the launcher forked it
    Clock::time_point FirstLine;
    Clock::time_point MarkLine;
    bool SawFirstLine = false;
    bool SawMark = false;
    Clock::time_point Exited;                   // when the launcher had its status
    std::chrono::nanoseconds Cpu{0};            // user and system, all threads
    std::chrono::nanoseconds MainThreadCpu{0};  // the program's own thread alone
    long PeakRssKilobytes = 0;
    long VoluntarySwitches = 0;
    std::size_t Lines = 0;
    std::uint64_t OutputChecksum = 0;  // over all of standard output
};

// launcher: the path of the bench's launcher program.
ChildRun RunChild(const std::string& launcher, const ChildSpec& spec);

// A program and its floor run in turn, first one and then the other first,
// each through `run`: their run times and CPU in milliseconds, from the pairs in which
// both completed, and whether all of those wrote the same output.
struct RunsInTurn {
    std::vector<double> Program, Minimal;
    std::vector<double> ProgramCpu, MinimalCpu;  // milliseconds, all threads
    bool SameOutput = true;
};
RunsInTurn RunInTurn(const std::function<ChildRun(const ChildSpec&)>& run, const ChildSpec& program,
                     const ChildSpec& minimal, int pairs);

// Milliseconds between two points of a run.
double Milliseconds(Clock::time_point from, Clock::time_point to);
// The run's CPU time, all threads, in milliseconds.
double CpuMs(const ChildRun& run);

}  // namespace bench
