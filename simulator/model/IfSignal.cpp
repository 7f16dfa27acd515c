#include "IfSignal.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <numeric>

#include "Noise.h"

namespace sim {
namespace {

// A broadcast on the IF: its carrier, and the tones of its programme.
struct Station {
    std::uint32_t Carrier;  // Hz within the IF
    double Amplitude;       // of the unmodulated carrier, in sample units
    std::uint32_t Tone1;    // Hz
    double Depth1;          // modulation depth of the tone
    std::uint32_t Tone2;
    double Depth2;
};

// The tuned station at 32 kHz and its weaker neighbour one 9 kHz channel up.
constexpr Station kStations[] = {
    {32000, 9000, 400, 0.3, 1000, 0.2},
    {41000, 2500, 700, 0.5, 1500, 0.1},
};
constexpr std::size_t kStationCount = std::size(kStations);

constexpr double kNoiseAmplitude = 600;
constexpr double kTwoPi = 6.283185307179586;

// Every frequency is a whole multiple of this many Hz, so every station's
// signal repeats after kPeriod samples.
constexpr std::uint32_t CommonStep() {
    std::uint32_t step = kIfSampleRate;
    for (const Station& station : kStations) {
        step = std::gcd(step, std::gcd(station.Carrier, std::gcd(station.Tone1, station.Tone2)));
    }
    return step;
}
constexpr std::uint32_t kPeriod = kIfSampleRate / CommonStep();

// sin(2 pi f n / rate), the phase reduced in whole numbers first, so that it
// stays exact however long the stream runs.
double Wave(std::uint32_t frequency, std::uint64_t index) {
    const std::uint64_t turn = (frequency * (index % kIfSampleRate)) % kIfSampleRate;
    return std::sin(kTwoPi * static_cast<double>(turn) / kIfSampleRate);
}

double StationAt(const Station& station, std::uint64_t index) {
    const double envelope = 1 + station.Depth1 * Wave(station.Tone1, index) +
                            station.Depth2 * Wave(station.Tone2, index);
    return station.Amplitude * envelope * Wave(station.Carrier, index);
}

// Each station's value at every phase of the period, computed once, by the
// same arithmetic as a sample of its own would be: index and index % kPeriod
// reduce to the same whole-number phase, so the table holds the very values.
using Waves = std::array<std::array<double, kPeriod>, kStationCount>;

const Waves& TheWaves() {
    static const Waves waves = [] {
        Waves table{};
        for (std::size_t s = 0; s < kStationCount; ++s) {
            for (std::uint32_t phase = 0; phase < kPeriod; ++phase) {
                table[s][phase] = StationAt(kStations[s], phase);
            }
        }
        return table;
    }();
    return waves;
}

std::int16_t SampleAt(const Waves& waves, std::uint64_t index, std::uint32_t phase,
                      std::uint32_t seed) {
    // Two uniform draws make a triangular noise floor around zero.
    const auto noiseIndex = static_cast<std::uint32_t>(index);
    double value = kNoiseAmplitude *
                   (UnitNoise(noiseIndex, seed) + UnitNoise(noiseIndex, seed ^ 0x5BD1E995u) - 1);
    // Added station by station, in the same order as ever, for the same sums.
    for (const auto& station : waves) value += station[phase];
    return static_cast<std::int16_t>(std::clamp(std::lround(value), -32768L, 32767L));
}

}  // namespace

std::int16_t IfSample(std::uint64_t index, std::uint32_t seed) {
    return SampleAt(TheWaves(), index, static_cast<std::uint32_t>(index % kPeriod), seed);
}

void IfBytes(std::uint64_t first, std::uint8_t* out, std::uint32_t count, std::uint32_t seed) {
    const Waves& waves = TheWaves();
    std::uint64_t index = first / kIfBytesPerSample;
    auto phase = static_cast<std::uint32_t>(index % kPeriod);
    std::uint16_t sample = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint64_t byte = first + i;
        // A chunk may begin or end between the two bytes of a sample.
        if (i == 0 || byte % kIfBytesPerSample == 0) {
            if (i != 0) {
                ++index;
                if (++phase == kPeriod) phase = 0;
            }
            sample = static_cast<std::uint16_t>(SampleAt(waves, index, phase, seed));
        }
        out[i] = static_cast<std::uint8_t>(byte % kIfBytesPerSample == 0 ? sample : sample >> 8);
    }
}

}  // namespace sim
