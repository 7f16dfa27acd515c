// What vktrace's subcommands say of a set of calls: how many, how many
// failed, and their durations (total, median, 99th percentile, longest),
// and how they show times.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Durations {
    std::size_t Calls = 0;
    std::size_t Failed = 0;
    std::int64_t TotalNs = 0;
    std::int64_t MedianNs = 0;
    std::int64_t P99Ns = 0;  // nearest rank
    std::int64_t LongestNs = 0;
};

// From each call's duration; the durations are put in order.
Durations Measure(std::vector<std::int64_t>& ns, std::size_t failed);

// The durations of millions of calls, as they come: each in 4 bytes where it
// fits (up to 4.29 s), in blocks that never move, and the median and
// percentile found by counting them rather than by sorting a copy.
class DurationSample {
public:
    void Add(std::int64_t ns);
    Durations Measure(std::size_t failed);

private:
    std::int64_t Nth(std::size_t n) const;  // the n-th smallest, from 0

    std::vector<std::vector<std::uint32_t>> blocks_;
    std::vector<std::int64_t> longer_;  // beyond 32 bits: put in order when measured
    std::size_t count_ = 0;
    std::int64_t total_ = 0;
    std::int64_t longest_ = 0;
};

// Microseconds with one decimal, as the trace has them: "202.0".
std::string Us(std::int64_t ns);
// Seconds with three decimals: "1.101".
std::string Seconds(std::int64_t ns);
// A number with the given decimals.
std::string Fixed(double value, int decimals);
