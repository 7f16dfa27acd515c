#include "FmBand.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Noise.h"

namespace sim {
namespace {

struct Station {
    std::uint32_t Frequency;  // Hz, on the 100 kHz raster
    double Level;             // dBuV at the station's own frequency
};

constexpr Station kStations[] = {
    {88300000, 52},  {89100000, 67},  {90800000, 34},  {92400000, 78},  {94100000, 45},
    {95900000, 88},  {97300000, 29},  {98800000, 61},  {100500000, 73}, {102200000, 40},
    {103700000, 84}, {105400000, 56}, {106900000, 31}, {107700000, 69},
};

constexpr double kNoiseFloor = -12;  // dBuV
constexpr double kNoiseSpread = 14;
constexpr double kStep = 20000;   // Hz, the tuning step that the falloff is measured in
constexpr double kFalloff = 3.5;  // dB at one step off, growing with the square of the steps

// A station heard off its frequency: the IF filter's skirt, steeper step by step.
double StationLevel(const Station& station, std::uint32_t frequency) {
    const double steps = std::abs(static_cast<double>(frequency) - station.Frequency) / kStep;
    return station.Level - kFalloff * steps * steps;
}

// The detector counts 2.75 per dB from -10 dBuV and saturates on the strongest stations.
std::uint8_t DetectorCount(double level) {
    return static_cast<std::uint8_t>(std::clamp(std::lround((level + 10) * 2.75), 0L, 255L));
}

// Full gain in the noise, attenuation on strong stations.
std::int32_t AgcGain(double level) {
    return static_cast<std::int32_t>(std::clamp(std::lround(30 - level), -45L, 30L));
}

}  // namespace

FmReading FmBandReading(std::uint32_t frequency, std::uint32_t seed) {
    double level = kNoiseFloor + kNoiseSpread * UnitNoise(frequency, seed);
    for (const Station& station : kStations) {
        level = std::max(level, StationLevel(station, frequency));
    }
    const auto ss = static_cast<std::int32_t>(std::lround(level));
    // dBuV to dBm across 50 ohms.
    return {ss, DetectorCount(level), ss - 107, AgcGain(level)};
}

}  // namespace sim
