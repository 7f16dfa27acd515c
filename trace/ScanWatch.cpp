#include "ScanWatch.h"

#include <atomic>
#include <chrono>
#include <numeric>
#include <utility>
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

// The slots not yet seen holding a level, in the table's order: each look
// reads only these, and the table fills from its start as a rule.
using Pending = std::vector<std::uint32_t>;

// Each pending slot that holds a level now, traced and taken off the list;
// a fresh atomic read, as the library writes the slots from its own thread.
// A look reads the pending slots in the table's order again until a pass
// finds nothing new: a slot written before one the look saw is then seen by
// the same look, however long a pass was held up, so that no look sees a
// later level before an earlier one. The levels of one look are of one time,
// its end, by which it had seen them all: the look says nothing of the order
// in which they came since the one before.
void Look(std::uint32_t* slots, Pending& pending) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> seen;  // slot, level
    for (std::size_t found = 1; found != 0;) {
        found = 0;
        auto kept = pending.begin();
        for (const std::uint32_t slot : pending) {
            const std::uint32_t value =
                std::atomic_ref<std::uint32_t>(slots[slot]).load(std::memory_order_acquire);
            if (value > kHighestLevel) {
                *kept++ = slot;
                continue;
            }
            seen.emplace_back(slot, value);
            ++found;
        }
        pending.erase(kept, pending.end());
    }
    const Stopwatch look;
    for (const auto& [slot, value] : seen) {
        LineText detail;
        detail << ArgumentText(slot) << ' ' << ArgumentText(value);
        WriteEvent("ScanLevel", detail.View(), look);
    }
}

void Run(std::uint32_t* slots, std::uint32_t count) {
    Pending pending(count);
    std::iota(pending.begin(), pending.end(), std::uint32_t{0});
    // Until the scan is stopped, or every slot has been seen: nothing is left to trace then.
    do {
        Look(slots, pending);
    } while (!pending.empty() && TheWatch().WaitUntil(StoppableThread::Clock::now() + kLookEvery));
    // What came in since the last look, before the scan is stopped.
    Look(slots, pending);
}

}  // namespace

void WatchScan(std::uint32_t* slots, std::uint32_t count) {
    if (TheWatch().Start([=] { Run(slots, count); })) return;
    // The run goes on, traced but for the levels: said once, in the trace and
    // to the person at the console.
    static std::atomic<bool> said{false};
    if (said.exchange(true)) return;
    WriteEvent("LevelsNotTraced", "no thread could be started to watch the table");
    Complain("no thread could be started to watch the block scan's table; its levels are not traced");
}

void EndScanWatch() { TheWatch().Stop(); }

}  // namespace trace
