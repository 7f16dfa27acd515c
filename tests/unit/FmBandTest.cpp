// The simulated FM band: where its readings go, as a real receiver's would.
#include <gtest/gtest.h>

#include <algorithm>

#include "FmBand.h"

namespace {

// Checks sim::FmBandReading from two sides, with its second argument held at 1: closely around one
// station, then across the band, where extremes are gathered first and judged after the sweep.
constexpr std::uint32_t kStation = 95900000;  // the strongest of the band

TEST(FmBand, AStationFallsOffAcrossItsNeighbouringSteps) {
    std::int32_t previous = sim::FmBandReading(kStation, 1).SS;
    // Four 20 kHz steps each way, up to 95.98 MHz and down to 95.82 MHz; previous carries the last
    // upper reading, so every step must be strictly weaker than the one before.
    for (std::uint32_t steps = 1; steps <= 4; ++steps) {
        const std::int32_t above = sim::FmBandReading(kStation + 20000 * steps, 1).SS;
        const std::int32_t below = sim::FmBandReading(kStation - 20000 * steps, 1).SS;
        EXPECT_LT(above, previous) << steps << " steps above";
        EXPECT_EQ(below, above) << steps << " steps below";
        previous = above;
    }
}

TEST(FmBand, ReadingsSpanWhatAReceiverReports) {
    // Each minimum starts high and each maximum low, so the first readings can replace them;
    // lowestSS and lowestAGC stay 0, and fail below, unless some reading is negative.
    std::int32_t lowestSS = 0, lowestAGC = 0, highestRSSI = -1000;
    std::uint8_t lowestRaw = 255, highestRaw = 0;
    // Both ends are included: 1001 frequencies.
    for (std::uint32_t frequency = 88000000; frequency <= 108000000; frequency += 20000) {
        const sim::FmReading reading = sim::FmBandReading(frequency, 1);
        EXPECT_EQ(reading, sim::FmBandReading(frequency, 1)) << "deterministic";
        lowestSS = std::min(lowestSS, reading.SS);
        lowestAGC = std::min(lowestAGC, reading.AGC);
        highestRSSI = std::max(highestRSSI, reading.RSSI);
        lowestRaw = std::min(lowestRaw, reading.RawSS);
        highestRaw = std::max(highestRaw, reading.RawSS);
    }
    EXPECT_LT(lowestSS, 0) << "the noise floor lies below 0 dBuV";
    EXPECT_LT(lowestAGC, 0) << "strong stations are attenuated";
    EXPECT_LT(highestRSSI, 0) << "no station reaches 0 dBm";
    // Exact, so the sweep must reach both ends of the 8-bit range.
    EXPECT_EQ(lowestRaw, 0);
    EXPECT_EQ(highestRaw, 255);
}

}  // namespace
