#include "ScanWatch.h"

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "StoppableThread.h"
#include "TraceLine.h"

namespace trace {
namespace {

constexpr auto kLookEvery = std::chrono::milliseconds(1);
// A slot above this still waits for its level.
constexpr std::uint32_t kHighestLevel = 255;

// Made on the first scan, after the trace's sink, so that it ends first.
StoppableThread& TheWatch() {
    static StoppableThread watch;
    return watch;
}

// Each slot that holds a level for the first time, in the table's order;
// a fresh atomic read, as the library writes the slots from its own thread.
void Look(std::uint32_t* slots, std::vector<bool>& seen) {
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
    do {
        Look(slots, seen);
    } while (TheWatch().WaitUntil(StoppableThread::Clock::now() + kLookEvery));
    // What came in since the last look, before the scan is stopped.
    Look(slots, seen);
}

}  // namespace

void WatchScan(std::uint32_t* slots, std::uint32_t count) {
    TheWatch().Start([=] { Run(slots, count); });
}

void EndScanWatch() { TheWatch().Stop(); }

}  // namespace trace
