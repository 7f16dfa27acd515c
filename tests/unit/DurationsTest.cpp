// vktrace's durations of many calls, kept in 4 bytes each and measured by
// counting: the figures worked out by hand for small samples, and the same
// figures as measuring them all in order for many.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "Durations.h"

namespace {

// The shortest n durations from 1 to n us, in an order of no pattern.
std::vector<std::int64_t> Spread(std::int64_t n) {
    std::vector<std::int64_t> ns;
    for (std::int64_t k = 0; k < n; ++k) ns.push_back(((37 * k) % n + 1) * 1000);
    return ns;
}

// The nearest rank: the median is the ((n+1)/2)-th smallest, the 99th
// percentile the ceil(0.99 n)-th, so that 99 % of the calls take at most it.
TEST(Durations, AreTheNearestRanksWorkedOutByHand) {
    std::vector<std::int64_t> shortAndLong = Spread(98);
    shortAndLong.push_back(6'000'000'000);
    shortAndLong.push_back(5'000'000'000);
    const struct {
        const char* What;
        std::vector<std::int64_t> Ns;
        std::int64_t Total, Median, P99, Longest;
    } cases[] = {
        {"one", {201'900}, 201'900, 201'900, 201'900, 201'900},
        {"two: the median the shorter", {5, 3}, 8, 3, 5, 5},
        {"ten: the 99th percentile the longest", Spread(10), 55'000, 5'000, 10'000, 10'000},
        // The 99th of 100, not the 100th; the 198th of 200.
        {"a hundred", Spread(100), 5'050'000, 50'000, 99'000, 100'000},
        {"two hundred", Spread(200), 20'100'000, 100'000, 198'000, 200'000},
        {"either side of a 16-bit boundary", {65'535, 65'536, 65'537, 0, 131'072, 65'536}, 393'216, 65'536, 131'072,
         131'072},
        {"most beyond 4 bytes: the median among them", {100'000'000'000, 5'000'000'000, 6'000'000'000, 1, 2},
         111'000'000'003, 5'000'000'000, 100'000'000'000, 100'000'000'000},
        // 98 short, then the 99th and 100th beyond 4 bytes.
        {"the 99th percentile the shorter of two beyond 4 bytes", shortAndLong, 11'004'851'000, 50'000, 5'000'000'000,
         6'000'000'000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        DurationSample sample;
        for (std::int64_t one : c.Ns) sample.Add(one);
        std::vector<std::int64_t> ns = c.Ns;
        for (const Durations& d : {sample.Measure(1), Measure(ns, 1)}) {
            EXPECT_EQ(d.Calls, c.Ns.size());
            EXPECT_EQ(d.Failed, 1u);
            EXPECT_EQ(d.TotalNs, c.Total);
            EXPECT_EQ(d.MedianNs, c.Median);
            EXPECT_EQ(d.P99Ns, c.P99);
            EXPECT_EQ(d.LongestNs, c.Longest);
        }
    }
}

void ExpectAlike(const std::vector<std::int64_t>& ns, const char* what) {
    DurationSample sample;
    for (std::int64_t one : ns) sample.Add(one);
    std::vector<std::int64_t> sorted = ns;
    const Durations expected = Measure(sorted, 3);
    const Durations got = sample.Measure(3);
    EXPECT_EQ(got.Calls, expected.Calls) << what;
    EXPECT_EQ(got.Failed, expected.Failed) << what;
    EXPECT_EQ(got.TotalNs, expected.TotalNs) << what;
    EXPECT_EQ(got.MedianNs, expected.MedianNs) << what;
    EXPECT_EQ(got.P99Ns, expected.P99Ns) << what;
    EXPECT_EQ(got.LongestNs, expected.LongestNs) << what;
}

TEST(DurationSample, MeasuresAsTheDurationsInOrderDo) {
    constexpr std::int64_t k32 = 4'294'967'295;  // the longest kept in 4 bytes
    const struct {
        const char* What;
        std::vector<std::int64_t> Ns;
    } cases[] = {
        {"none", {}},
        {"equal ones", {7, 7, 7, 7}},
        {"around the 4-byte bound", {k32, k32 + 1, k32 - 1, 1}},
    };
    for (const auto& c : cases) ExpectAlike(c.Ns, c.What);

    // More than a block, the percentile far from the median.
    std::mt19937_64 random(12345);
    std::vector<std::int64_t> many;
    for (int i = 0; i < 200'000; ++i) {
        const std::uint64_t draw = random();
        many.push_back(draw % 50 == 0 ? static_cast<std::int64_t>(draw % 90'000'000'000)
                                      : static_cast<std::int64_t>(200'000 + draw % 5'000));
    }
    ExpectAlike(many, "200000 of two kinds");
}

}  // namespace
