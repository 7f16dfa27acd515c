// The FM broadcast band, 88 to 108 MHz: stations on the 100 kHz raster whose
// strength falls off across the neighbouring 20 kHz steps, over a noise floor,
// read as a tuner reports it.
#pragma once

#include <cstdint>

namespace sim {

// One signal-strength reading, its fields in the order GetSSPipelined fills them.
struct FmReading {
    std::int32_t SS;     // dBuV at the antenna input; negative in the noise
    std::uint8_t RawSS;  // the level detector's count, 0 to 255
    std::int32_t RSSI;   // dBm, negative for every signal on air
    std::int32_t AGC;    // gain the AGC applies, dB; negative on strong stations

    bool operator==(const FmReading&) const = default;
};

FmReading FmBandReading(std::uint32_t frequency, std::uint32_t seed);

}  // namespace sim
