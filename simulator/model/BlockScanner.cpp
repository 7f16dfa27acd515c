#include "BlockScanner.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Journal.h"
#include "MediumWaveBand.h"
#include "Settings.h"
#include "StoppableThread.h"

namespace sim {
namespace {

// One pass over the table, as the scenario settings shape it.
struct ScanPlan {
    std::vector<std::uint32_t> Order;                  // slot indices, in measuring order
    std::vector<std::uint32_t> Frequencies;            // as the table held them at the start
    std::map<std::uint32_t, std::uint32_t> Levels;     // VKSIM_SCAN_LEVELS: slot -> level
    std::map<std::uint32_t, std::uint32_t> Transient;  // VKSIM_SCAN_TRANSIENT: slot -> first value
    std::set<std::uint32_t> Never;                     // VKSIM_SCAN_NEVER: slots left pending
    std::chrono::microseconds SlotTime;                // VKSIM_SCAN_SLOT_US
    std::uint32_t Seed;                                // VKSIM_SEED
};

ScanPlan MakePlan(const std::uint32_t* slots, std::uint32_t count) {
    ScanPlan plan;
    plan.Frequencies.assign(slots, slots + count);
    for (std::uint32_t i = 0; i < count; ++i) plan.Order.push_back(i);
    if (Setting("SCAN_ORDER").value_or("forward") == "reverse") {
        std::reverse(plan.Order.begin(), plan.Order.end());
    }
    plan.Levels = NumberMapSetting("SCAN_LEVELS");
    plan.Transient = NumberMapSetting("SCAN_TRANSIENT");
    plan.Never = NumberSetSetting("SCAN_NEVER");
    plan.SlotTime = std::chrono::microseconds(NumberSetting("SCAN_SLOT_US", 1000));
    plan.Seed = static_cast<std::uint32_t>(NumberSetting("SEED", 1));
    return plan;
}

void Store(std::uint32_t& slot, std::uint32_t value) {
    std::atomic_ref<std::uint32_t>(slot).store(value, std::memory_order_release);
}

class Scanner {
public:
    void Start(std::uint32_t* slots, std::uint32_t count) {
        std::lock_guard<std::mutex> start(start_);
        // The plan reads the table, so only once no scan writes to it.
        thread_.Stop();
        thread_.Start([this, slots, plan = MakePlan(slots, count)]() mutable {
            Run(slots, std::move(plan));
        });
    }

    void Stop() { thread_.Stop(); }

private:
    // Waits one slot time; false when a stop came meanwhile. A slot time of
    // zero is due at once, so it costs no timed wait.
    bool Pace(std::chrono::microseconds slotTime) {
        return thread_.WaitUntil(StoppableThread::Clock::now() + slotTime);
    }

    void Run(std::uint32_t* slots, ScanPlan plan) {
        std::vector<std::uint32_t> lateLevels;  // slots that first got a transient value
        std::chrono::steady_clock::time_point lastLevel{};
        for (std::uint32_t index : plan.Order) {
            if (!Pace(plan.SlotTime)) return;
            if (plan.Never.count(index) != 0) continue;
            if (auto transient = plan.Transient.find(index); transient != plan.Transient.end()) {
                Store(slots[index], transient->second);
                lateLevels.push_back(index);
                continue;
            }
            Store(slots[index], LevelOf(plan, index));
            lastLevel = std::chrono::steady_clock::now();
        }
        for (std::uint32_t index : lateLevels) {
            if (!Pace(plan.SlotTime)) return;
            Store(slots[index], LevelOf(plan, index));
            lastLevel = std::chrono::steady_clock::now();
        }
        // On the steady clock, for the bench to measure how soon the program
        // ends after the last level; journaled only now, so as not to slow the scan.
        const auto nanoseconds =
            std::chrono::duration_cast<std::chrono::nanoseconds>(lastLevel.time_since_epoch());
        JournalEvent("LastLevelWritten", Argument(nanoseconds.count()));
        JournalEvent("ScanComplete", "");
    }

    static std::uint32_t LevelOf(const ScanPlan& plan, std::uint32_t index) {
        if (auto level = plan.Levels.find(index); level != plan.Levels.end()) return level->second;
        return MediumWaveLevel(plan.Frequencies[index], plan.Seed);
    }

    std::mutex start_;  // serialises Start
    StoppableThread thread_;
};

Scanner& TheScanner() {
    static Scanner scanner;
    return scanner;
}

}  // namespace

void StartBlockScanner(std::uint32_t* slots, std::uint32_t count) {
    TheScanner().Start(slots, count);
}

void StopBlockScanner() { TheScanner().Stop(); }

}  // namespace sim
