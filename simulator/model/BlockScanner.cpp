#include "BlockScanner.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Journal.h"
#include "ScanPlan.h"
#include "Settings.h"
#include "StoppableThread.h"

namespace sim {
namespace {

// The least time between two wake-ups of a scan thread that waits: well
// within the program's 10 ms poll, so a level comes no later to its reader.
constexpr auto kLeastWake = std::chrono::milliseconds(4);

void Store(std::uint32_t& slot, std::uint32_t value) {
    std::atomic_ref<std::uint32_t>(slot).store(value, std::memory_order_release);
}

class Scanner {
public:
    bool Start(std::uint32_t* slots, std::uint32_t count, std::shared_ptr<void>& hold) {
        std::lock_guard<std::mutex> start(start_);
        // The plan reads the table, so only once no scan writes to it.
        thread_.Stop();
        // The thread begins once the call is journaled.
        return thread_.StartHeld(
            [this, slots, plan = MakeScanPlan(Settings(), slots, count)]() mutable { Run(slots, std::move(plan)); },
            hold);
    }

    void Stop() { thread_.Stop(); }

private:
    // Step n of a pass (a slot measured, or a transient slot's late level) is
    // due n + 1 slot times after the start, so a late wake-up is caught up
    // instead of adding to every later slot. A step still ahead is waited
    // for, but no sooner than kLeastWake from now, so that a fast scan writes
    // the few slots due by then per wake-up instead of waiting once a slot;
    // a step is never written before its time. False when a stop came.
    class Pacer {
    public:
        Pacer(StoppableThread& thread, std::chrono::microseconds slotTime)
            : thread_(thread), slotTime_(slotTime), start_(StoppableThread::Clock::now()) {}

        bool Next() {
            const auto due = start_ + slotTime_ * ++step_;
            const auto now = StoppableThread::Clock::now();
            return thread_.WaitUntil(due <= now ? due : std::max(due, now + kLeastWake));
        }

    private:
        StoppableThread& thread_;
        const std::chrono::microseconds slotTime_;
        const StoppableThread::Clock::time_point start_;
        std::int64_t step_ = 0;
    };

    void Run(std::uint32_t* slots, ScanPlan plan) {
        std::chrono::steady_clock::time_point lastLevel{};
        Pacer pace(thread_, plan.SlotTime);
        for (const ScanStep& step : ScanSteps(plan)) {
            if (!pace.Next()) return;
            if (!step.Value) continue;
            Store(slots[step.Slot], *step.Value);
            if (step.Level) lastLevel = std::chrono::steady_clock::now();
        }
        // On the steady clock, for the bench to measure how soon the program
        // ends after the last level; journaled only now, so as not to slow the scan.
        const auto nanoseconds =
            std::chrono::duration_cast<std::chrono::nanoseconds>(lastLevel.time_since_epoch());
        JournalEvent("LastLevelWritten", Argument(nanoseconds.count()));
        JournalEvent("ScanComplete", "");
    }

    std::mutex start_;  // serialises Start
    StoppableThread thread_;
};

Scanner& TheScanner() {
    static Scanner scanner;
    return scanner;
}

}  // namespace

bool StartBlockScanner(std::uint32_t* slots, std::uint32_t count, std::shared_ptr<void>& hold) {
    return TheScanner().Start(slots, count, hold);
}

void StopBlockScanner() { TheScanner().Stop(); }

}  // namespace sim
