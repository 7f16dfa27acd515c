#include "Durations.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace {

constexpr std::size_t kBlock = std::size_t{1} << 16;
constexpr std::size_t kBuckets = std::size_t{1} << 16;

// The nearest ranks that Measure takes: the median, the 99th percentile.
std::size_t MedianRank(std::size_t count) { return (count - 1) / 2; }
std::size_t P99Rank(std::size_t count) { return (count * 99 + 99) / 100 - 1; }

}  // namespace

Durations Measure(std::vector<std::int64_t>& ns, std::size_t failed) {
    Durations d;
    d.Calls = ns.size();
    d.Failed = failed;
    if (ns.empty()) return d;
    std::sort(ns.begin(), ns.end());
    for (std::int64_t one : ns) d.TotalNs += one;
    d.MedianNs = ns[MedianRank(ns.size())];
    // The smallest duration that at least 99 % of the calls do not exceed.
    d.P99Ns = ns[P99Rank(ns.size())];
    d.LongestNs = ns.back();
    return d;
}


void DurationSample::Add(std::int64_t ns) {
    ++count_;
    total_ += ns;
    longest_ = std::max(longest_, ns);
    if (ns > static_cast<std::int64_t>(UINT32_MAX)) {
        longer_.push_back(ns);
        return;
    }
    if (blocks_.empty() || blocks_.back().size() == kBlock) {
        blocks_.emplace_back();
        blocks_.back().reserve(kBlock);
    }
    blocks_.back().push_back(static_cast<std::uint32_t>(ns));
}

Durations DurationSample::Measure(std::size_t failed) {
    Durations d;
    d.Calls = count_;
    d.Failed = failed;
    if (count_ == 0) return d;
    std::sort(longer_.begin(), longer_.end());
    d.TotalNs = total_;
    d.MedianNs = Nth(MedianRank(count_));
    d.P99Ns = Nth(P99Rank(count_));
    d.LongestNs = longest_;
    return d;
}

// The short ones come first: counted by their upper 16 bits to find the
// n-th one's, then by their lower 16 among those.
std::int64_t DurationSample::Nth(std::size_t n) const {
    const std::size_t shorter = count_ - longer_.size();
    if (n >= shorter) return longer_[n - shorter];
    std::vector<std::size_t> counts(kBuckets);
    for (const auto& block : blocks_) {
        for (std::uint32_t ns : block) ++counts[ns >> 16];
    }
    std::uint32_t upper = 0;
    while (n >= counts[upper]) n -= counts[upper++];
    std::fill(counts.begin(), counts.end(), 0);
    for (const auto& block : blocks_) {
        for (std::uint32_t ns : block) {
            if ((ns >> 16) == upper) ++counts[ns & 0xffff];
        }
    }
    std::uint32_t lower = 0;
    while (n >= counts[lower]) n -= counts[lower++];
    return static_cast<std::int64_t>((upper << 16) | lower);
}

std::string Fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string Us(std::int64_t ns) { return Fixed(static_cast<double>(ns) / 1e3, 1); }

std::string Seconds(std::int64_t ns) { return Fixed(static_cast<double>(ns) / 1e9, 3); }
