/*
 * Tracks in one atomic flag whether a stream is on, so a second start fails until a stop clears
 * it.
 */
#include "CodecStream.h"

#include <atomic>

namespace sim {
namespace {

std::atomic<bool> streaming{false};

}  // namespace

bool StartCodecStream(RadioHandle, CodecCallback, void*) {
    bool expected = false;
    return streaming.compare_exchange_strong(expected, true);
}

void StopCodecStream() { streaming = false; }

std::uint32_t ReadCodecStream(void*, std::uint32_t) { return 0; }

}  // namespace sim
