// vktrace timeline: the trace as one HTML page that opens from disk in a
// browser, with nothing fetched: a lane per thread, each call a bar, the
// scan's fill and the stream's bytes as counters, the departures and marks
// as flags, and the summary's table beside them. Bounded: up to kBars bars
// kept exactly; beyond, the calls of a thread merged per span of time, at
// the finest span whose bars fit.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

#include "Load.h"
#include "TraceReader.h"

constexpr std::size_t kBars = 100000;
// Each counter's points and the flags, bounded alike.
constexpr std::size_t kPoints = 20000;
constexpr std::size_t kFlags = 10000;

class Timeline {
public:
    explicit Timeline(std::string file);
    ~Timeline();
    Timeline(const Timeline&) = delete;
    Timeline& operator=(const Timeline&) = delete;

    // The sink for the trace's check: what the page will hold is counted
    // there, and the summary's table gathered.
    sim::TraceSink& Counting();
    // Once checked: the trace read again, the page written to out; 0, or 2
    // when the trace can't be read again (said).
    int Write(StreamedTrace& trace, std::FILE* out);

    struct Counts;
    struct Page;

private:
    std::string file_;
    std::unique_ptr<Counts> counts_;
};
