// The receiver's IF output as the codec stream carries it: signed 16-bit
// samples, mono, low byte first, at a nominal 256,000 samples per second. Two
// AM stations over a noise floor, so that a recording opened as raw PCM shows
// a signal; the same sample index and seed give the same value.
#pragma once

#include <cstdint>

namespace sim {

inline constexpr std::uint32_t kIfSampleRate = 256000;
inline constexpr std::uint32_t kIfBytesPerSample = 2;

std::int16_t IfSample(std::uint64_t index, std::uint32_t seed);

// Bytes first to first + count - 1 of the stream, each sample low byte first.
void IfBytes(std::uint64_t first, std::uint8_t* out, std::uint32_t count, std::uint32_t seed);

}  // namespace sim
