// The journal line's parts on their own: the trace's times written from
// integer nanoseconds as printf wrote them from doubles, and a line that
// outgrows its buffer kept whole.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "JournalLine.h"

namespace standin {
namespace {

template <std::int64_t PerUnit, int Digits>
std::string FixedPoint(std::int64_t nanoseconds) {
    LineText line;
    AddFixedPoint<PerUnit, Digits>(line, nanoseconds);
    return std::string(line.View());
}

// The tracer's old formatting of the same time.
std::string Printed(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Seconds since load ("%.6f") and microseconds of a call ("%.1f"): zero, a
// carry into the whole part, leading zeros of the fraction, hours, and a
// spread of times in between (none at a tie, where a double may lie either side).
TEST(JournalLineTimes, AreWhatPrintfWroteOfTheSameTime) {
    std::vector<std::int64_t> times = {0, 1, 499, 501, 999'999'501, 1'000'000'000, 1'000'499,
                                       12'345'678'901, 3'600'000'000'123, 9'999'999'999'999};
    std::uint64_t state = 12345;
    for (int i = 0; i < 10000; ++i) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        const auto time = static_cast<std::int64_t>(state >> 24) % 100'000'000'000;
        if (time % 1000 != 500 && time % 100 != 50) times.push_back(time);
    }
    for (const std::int64_t time : times) {
        EXPECT_EQ((FixedPoint<1'000'000'000, 6>(time)), Printed("%.6f", static_cast<double>(time) / 1e9)) << time;
        EXPECT_EQ((FixedPoint<1'000, 1>(time)), Printed("%.1f", static_cast<double>(time) / 1e3)) << time;
    }
}

TEST(JournalLineText, KeepsALineLongerThanItsBufferWhole) {
    const std::string path(5000, 'x');
    LineText line;
    AppendCall(line, "OpenRadioDevice", 0u);
    AddResult(line, ArgumentText(7u).View());
    const std::size_t call = line.Size();
    line << " | ";
    line << path;
    EXPECT_EQ(std::string(line.View()), "OpenRadioDevice 0 -> 7 | " + path);
    line.Truncate(call);
    line << '.';
    EXPECT_EQ(std::string(line.View()), "OpenRadioDevice 0 -> 7.");
    EXPECT_EQ(EventLine("Loaded", path), "@Loaded " + path);
}

}  // namespace
}  // namespace standin
