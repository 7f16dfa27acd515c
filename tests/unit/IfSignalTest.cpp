// The simulated IF output: a signal an audio editor would show, and bytes
// that line up however the stream is cut into chunks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "IfSignal.h"

namespace {

constexpr std::uint32_t kSamples = 25600;  // a tenth of a second

// How strongly the samples follow a sine of this frequency.
double PowerAt(const std::vector<std::int16_t>& samples, double frequency) {
    double in = 0, quadrature = 0;
    for (std::size_t n = 0; n < samples.size(); ++n) {
        const double phase =
            6.283185307179586 * frequency * static_cast<double>(n) / sim::kIfSampleRate;
        in += samples[n] * std::cos(phase);
        quadrature += samples[n] * std::sin(phase);
    }
    return (in * in + quadrature * quadrature) / static_cast<double>(samples.size());
}

TEST(IfSignal, TheTunedCarrierStandsFarAboveTheNoiseWithoutClipping) {
    std::vector<std::int16_t> samples;
    for (std::uint32_t n = 0; n < kSamples; ++n) samples.push_back(sim::IfSample(n, 1));

    const double carrier = PowerAt(samples, 32000);
    EXPECT_GT(carrier, 10 * PowerAt(samples, 41000)) << "the neighbour is weaker";
    EXPECT_GT(PowerAt(samples, 41000), 100 * PowerAt(samples, 100000))
        << "100 kHz holds only noise";
    for (std::int16_t sample : samples) ASSERT_LT(std::abs(sample), 30000);
}

TEST(IfSignal, TheSeedChangesTheNoiseAlone) {
    int differing = 0;
    for (std::uint32_t n = 0; n < kSamples; ++n) {
        const int change = sim::IfSample(n, 1) - sim::IfSample(n, 2);
        ASSERT_LE(std::abs(change), 1200) << "sample " << n;
        if (change != 0) ++differing;
    }
    EXPECT_GT(differing, static_cast<int>(kSamples) / 2);
}

TEST(IfSignal, BytesAreSamplesLowByteFirstHoweverTheChunksFall) {
    std::vector<std::uint8_t> whole(64);
    sim::IfBytes(1000, whole.data(), 64, 1);
    for (std::uint32_t i = 0; i < 64; i += 2) {
        const auto sample = static_cast<std::uint16_t>(sim::IfSample((1000 + i) / 2, 1));
        EXPECT_EQ(whole[i], sample & 0xFF);
        EXPECT_EQ(whole[i + 1], sample >> 8);
    }
    // Chunks that begin and end inside samples.
    for (std::uint32_t first : {1u, 3u, 7u}) {
        for (std::uint32_t count : {1u, 2u, 5u}) {
            std::vector<std::uint8_t> chunk(count);
            sim::IfBytes(1000 + first, chunk.data(), count, 1);
            for (std::uint32_t i = 0; i < count; ++i) {
                EXPECT_EQ(chunk[i], whole[first + i]) << "from byte " << first << ", " << count;
            }
        }
    }
}

}  // namespace
