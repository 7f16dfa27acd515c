// A stretch of the medium-wave band, 600 to 800 kHz: a few AM broadcast
// carriers with their sidebands over a noise floor, as raw levels 0 to 255.
#pragma once

#include <cstdint>

namespace sim {

std::uint8_t MediumWaveLevel(std::uint32_t frequency, std::uint32_t seed);

}  // namespace sim
