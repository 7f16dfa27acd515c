#include "MediumWaveBand.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Noise.h"

namespace sim {
namespace {

struct Carrier {
    std::uint32_t Frequency;  // Hz, on the 9 kHz raster
    double Level;             // raw level at the carrier
};

constexpr Carrier kCarriers[] = {
    {612000, 214}, {657000, 148}, {693000, 236}, {729000, 121}, {774000, 187},
};

constexpr double kNoiseFloor = 22;
constexpr double kNoiseSpread = 14;
constexpr double kAudioBandwidth = 4500;  // Hz either side of the carrier

// What one carrier contributes at a distance from it: the carrier itself,
// then its sidebands falling away across the audio band, then nothing.
double CarrierLevel(const Carrier& carrier, std::uint32_t frequency) {
    const double offset = std::abs(static_cast<double>(frequency) - carrier.Frequency);
    if (offset < 100) return carrier.Level;
    if (offset <= kAudioBandwidth) return carrier.Level - 45 - 30 * offset / kAudioBandwidth;
    return carrier.Level - 75 - 40 * (offset - kAudioBandwidth) / 1000;
}

}  // namespace

std::uint8_t MediumWaveLevel(std::uint32_t frequency, std::uint32_t seed) {
    double level = kNoiseFloor + kNoiseSpread * UnitNoise(frequency, seed);
    for (const Carrier& carrier : kCarriers) level = std::max(level, CarrierLevel(carrier, frequency));
    return static_cast<std::uint8_t>(std::clamp(std::lround(level), 0L, 255L));
}

}  // namespace sim
