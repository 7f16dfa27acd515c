// A program's wait for work that the library does in the background (a
// block scan's levels, a recording's growth), with patience.
#pragma once

#include <chrono>
#include <cstdint>

#include "Platform.h"

// How long a program waits for the library's work to get on: long enough for
// a slow receiver, short enough for a person waiting.
inline constexpr auto kPatience = std::chrono::seconds(10);

// How a wait for the library's work in the background ended.
enum class WaitEnd { Arrived, StopRequested, OutOfPatience };

// It gives up once the work's progress has not grown for the patience,
// counted in the time the program was running. A gap between two looks far
// longer than a look takes (the run was suspended) is left out.
class ProgressWait {
public:
    // Sleeps `pause` between two looks; with none, looks again at once.
    explicit ProgressWait(std::chrono::seconds patience,
                          std::chrono::milliseconds pause = std::chrono::milliseconds(0));

    // Looks with arrived() until it holds, or a stop is requested, or
    // progress(), a measure that grows as the work goes on, has not grown
    // for the whole patience.
    template <typename Arrived, typename Progress>
    WaitEnd Until(Arrived arrived, Progress progress) {
        while (!arrived()) {
            if (StopRequested()) return WaitEnd::StopRequested;
            if (!Patient(progress())) return WaitEnd::OutOfPatience;
            if (pause_.count() != 0) Pause();
        }
        return WaitEnd::Arrived;
    }

    // The most progress seen.
    std::int64_t Best() const { return best_; }

private:
    using Clock = std::chrono::steady_clock;

    bool Patient(std::int64_t progress);
    void Pause() const;

    std::chrono::seconds patience_;
    std::chrono::milliseconds pause_;
    std::int64_t best_ = 0;
    Clock::duration stalled_{0};  // running time since progress last grew
    Clock::time_point lastLook_ = Clock::now();
};
