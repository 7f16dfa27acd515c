// The checksum the library journals over the bytes the codec stream has
// delivered: 64-bit FNV-1a, so that a test can compute the same over a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace sim {

inline constexpr std::uint64_t kChecksumStart = 0xCBF29CE484222325ull;

// The checksum so far, carried on over size more bytes.
inline std::uint64_t Checksum(std::uint64_t sum, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) {
        sum ^= bytes[i];
        sum *= 0x100000001B3ull;
    }
    return sum;
}

// What the journal's "CodecDelivered" gives: the bytes delivered and their
// checksum in 16 hex digits.
inline std::string DeliveredText(std::uint64_t bytes, std::uint64_t sum) {
    char text[24];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(sum));
    return std::to_string(bytes) + " " + text;
}

}  // namespace sim
