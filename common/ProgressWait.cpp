#include "ProgressWait.h"

#include <thread>

namespace {

// A run suspended (Ctrl-Z, then fg) shows as a gap between two looks far
// longer than any look or pause takes.
constexpr auto kLongestLook = std::chrono::seconds(1);

}  // namespace

ProgressWait::ProgressWait(std::chrono::seconds patience, std::chrono::milliseconds pause)
    : patience_(patience), pause_(pause) {}

bool ProgressWait::Patient(std::int64_t progress) {
    const auto now = Clock::now();
    const auto gap = now - lastLook_;
    lastLook_ = now;
    if (progress > best_) {
        best_ = progress;
        stalled_ = Clock::duration(0);
        return true;
    }
    if (gap < kLongestLook) stalled_ += gap;
    return stalled_ < patience_;
}

void ProgressWait::Pause() const { std::this_thread::sleep_for(pause_); }
