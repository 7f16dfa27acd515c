// The block scan replayed: a thread of the library's own writes the traced
// levels into the program's table at their traced times, in traced order.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "Journal.h"
#include "ReplaySession.h"

namespace sim::replay {
namespace {

// Beyond its traced time, how long the program may take for its next call
// once the trace's levels are all in, before the replay calls it a departure.
constexpr auto kGrace = std::chrono::seconds(1);

class Fill {
public:
    ~Fill() { Stop(); }

    void Start(std::size_t blockScan, std::uint32_t* slots, Clock::time_point began) {
        std::lock_guard<std::mutex> control(control_);
        StopLocked();
        stopRequested_ = false;
        thread_ = std::thread(&Fill::Run, this, blockScan, slots, began);
    }

    void Stop() {
        std::lock_guard<std::mutex> control(control_);
        StopLocked();
    }

private:
    void StopLocked() {
        if (!thread_.joinable()) return;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopRequested_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }

    // False when a stop came first.
    bool WaitFor(Clock::time_point due) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (Clock::now() >= due) return !stopRequested_;
        return !wake_.wait_until(lock, due, [this] { return stopRequested_; });
    }

    void Run(std::size_t blockScan, std::uint32_t* slots, Clock::time_point began) {
        const Trace& trace = TheSession().Traced;
        const TracedCall& scan = trace.Calls[blockScan];
        Clock::time_point lastLevel{};
        for (std::size_t i = scan.First; i < scan.First + scan.Count; ++i) {
            const TracedLevel& level = trace.Levels[i];
            if (!WaitFor(Due(began, level.AtNs - scan.StartNs)) || Departed()) return;
            std::atomic_ref<std::uint32_t>(slots[level.Index]).store(level.Level, std::memory_order_release);
            lastLevel = Clock::now();
        }
        const auto nanoseconds =
            std::chrono::duration_cast<std::chrono::nanoseconds>(lastLevel.time_since_epoch());
        JournalEvent("LastLevelWritten", JournalArgument(nanoseconds.count()));
        JournalEvent("ScanComplete", "");
        // The trace's levels are in: the program's next call is due as traced.
        const std::size_t next = blockScan + 1;
        if (next >= trace.Calls.size()) return;
        const auto due = Due(began, trace.Calls[next].StartNs - scan.StartNs);
        if (WaitFor(std::max(due, Clock::now()) + kGrace)) DepartIfStill(next);
    }

    std::mutex control_;  // serialises Start and Stop
    std::mutex mutex_;    // guards stopRequested_
    std::condition_variable wake_;
    bool stopRequested_ = false;
    std::thread thread_;
};

Fill& TheFill() {
    static Fill fill;
    return fill;
}

}  // namespace

void StartFill(std::size_t blockScan, std::uint32_t* slots, Clock::time_point began) {
    TheFill().Start(blockScan, slots, began);
}

void StopFill() { TheFill().Stop(); }

}  // namespace sim::replay
