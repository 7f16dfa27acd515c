#include "ScanWatch.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "TraceLine.h"

namespace trace {
namespace {

constexpr auto kLookEvery = std::chrono::milliseconds(1);
// A slot above this still waits for its level.
constexpr std::uint32_t kHighestLevel = 255;

class Watch {
public:
    ~Watch() { End(); }

    void Start(std::uint32_t* slots, std::uint32_t count) {
        std::lock_guard<std::mutex> control(control_);
        EndLocked();
        stopRequested_ = false;
        thread_ = std::thread(&Watch::Run, this, slots, count);
    }

    void End() {
        std::lock_guard<std::mutex> control(control_);
        EndLocked();
    }

private:
    void EndLocked() {
        if (!thread_.joinable()) return;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopRequested_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }

    // Each slot that holds a level for the first time, in the table's order;
    // a fresh atomic read, as the library writes the slots from its own thread.
    static void Look(std::uint32_t* slots, std::vector<bool>& seen) {
        for (std::size_t i = 0; i < seen.size(); ++i) {
            if (seen[i]) continue;
            const std::uint32_t value =
                std::atomic_ref<std::uint32_t>(slots[i]).load(std::memory_order_acquire);
            if (value > kHighestLevel) continue;
            seen[i] = true;
            WriteEvent("ScanLevel", std::to_string(i) + " " + std::to_string(value));
        }
    }

    void Run(std::uint32_t* slots, std::uint32_t count) {
        std::vector<bool> seen(count, false);
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            Look(slots, seen);
            if (wake_.wait_for(lock, kLookEvery, [this] { return stopRequested_; })) break;
        }
        // What came in since the last look, before the scan is stopped.
        Look(slots, seen);
    }

    std::mutex control_;  // serialises Start and End
    std::mutex mutex_;    // guards stopRequested_
    std::condition_variable wake_;
    bool stopRequested_ = false;
    std::thread thread_;
};

Watch& TheWatch() {
    static Watch watch;
    return watch;
}

}  // namespace

void WatchScan(std::uint32_t* slots, std::uint32_t count) { TheWatch().Start(slots, count); }

void EndScanWatch() { TheWatch().End(); }

}  // namespace trace
