// vktrace's durations of many calls, kept in 4 bytes each and measured by
// counting: the same figures as measuring them all in order.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "Durations.h"

namespace {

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
        {"one", {201'900}},
        {"two, the median the shorter", {5, 3}},
        {"equal ones", {7, 7, 7, 7}},
        {"either side of a 16-bit boundary", {65'535, 65'536, 65'537, 0, 131'072, 65'536}},
        {"around the 4-byte bound", {k32, k32 + 1, k32 - 1, 1}},
        {"most beyond 4 bytes: the median among them", {100'000'000'000, 5'000'000'000, 6'000'000'000, 1, 2}},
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
