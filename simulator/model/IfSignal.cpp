#include "IfSignal.h"

#include <algorithm>
#include <cmath>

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

constexpr double kNoiseAmplitude = 600;
constexpr double kTwoPi = 6.283185307179586;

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

}  // namespace

std::int16_t IfSample(std::uint64_t index, std::uint32_t seed) {
    // Two uniform draws make a triangular noise floor around zero.
    const auto noiseIndex = static_cast<std::uint32_t>(index);
    double value = kNoiseAmplitude *
                   (UnitNoise(noiseIndex, seed) + UnitNoise(noiseIndex, seed ^ 0x5BD1E995u) - 1);
    for (const Station& station : kStations) value += StationAt(station, index);
    return static_cast<std::int16_t>(std::clamp(std::lround(value), -32768L, 32767L));
}

void IfBytes(std::uint64_t first, std::uint8_t* out, std::uint32_t count, std::uint32_t seed) {
    std::uint16_t sample = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint64_t byte = first + i;
        // A chunk may begin or end between the two bytes of a sample.
        if (i == 0 || byte % kIfBytesPerSample == 0) {
            sample = static_cast<std::uint16_t>(IfSample(byte / kIfBytesPerSample, seed));
        }
        out[i] = static_cast<std::uint8_t>(byte % kIfBytesPerSample == 0 ? sample : sample >> 8);
    }
}

}  // namespace sim
