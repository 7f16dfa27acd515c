// Deterministic noise: the same frequency and seed give the same value, so a
// scenario repeats exactly; VKSIM_SEED changes the draw.
#pragma once

#include <cstdint>

namespace sim {

// A well-mixed 32-bit hash of a value and a seed.
inline std::uint32_t Mix(std::uint32_t value, std::uint32_t seed) {
    std::uint32_t x = value * 0x9E3779B1u ^ (seed + 0x7F4A7C15u);
    x ^= x >> 16;
    x *= 0x85EBCA6Bu;
    x ^= x >> 13;
    x *= 0xC2B2AE35u;
    x ^= x >> 16;
    return x;
}

// Uniform in [0, 1).
inline double UnitNoise(std::uint32_t value, std::uint32_t seed) {
    return static_cast<double>(Mix(value, seed) >> 8) / static_cast<double>(1u << 24);
}

}  // namespace sim
