// A wait to a deadline kept to within microseconds, not a timer tick: the
// simulated calls and the replay's answers take their time with it.
#pragma once

#include <chrono>
#include <thread>

namespace standin {

// Sleeps for the most of the time and spins through the last stretch.
inline void WaitUntil(std::chrono::steady_clock::time_point deadline) {
    constexpr auto kSpin = std::chrono::microseconds(100);
    if (deadline - std::chrono::steady_clock::now() > kSpin) std::this_thread::sleep_until(deadline - kSpin);
    while (std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
}

}  // namespace standin
