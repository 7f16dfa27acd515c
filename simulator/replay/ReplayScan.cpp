// The block scan replayed: a thread of the library's own writes the traced
// levels into the program's table at their traced times, in traced order.
#include <atomic>
#include <algorithm>

#include "Journal.h"
#include "ReplaySession.h"
#include "StoppableThread.h"

namespace sim::replay {
namespace {

// Beyond its traced time, how long the program may take for its next call
// once the trace's levels are all in, before the replay calls it a departure.
constexpr auto kGrace = std::chrono::seconds(1);

StoppableThread& TheFill() {
    static StoppableThread fill;
    return fill;
}

void Run(std::size_t blockScan, std::uint32_t* slots, Clock::time_point began) {
    const Trace& trace = TheSession().Traced;
    const TracedCall& scan = trace.Calls[blockScan];
    Clock::time_point lastLevel{};
    for (std::size_t i = scan.First; i < scan.First + scan.Count; ++i) {
        const TracedLevel& level = trace.Levels[i];
        if (!TheFill().WaitUntil(Due(began, level.AtNs - scan.StartNs)) || Departed()) return;
        std::atomic_ref<std::uint32_t>(slots[level.Index]).store(level.Level, std::memory_order_release);
        lastLevel = Clock::now();
    }
    const auto nanoseconds =
        std::chrono::duration_cast<std::chrono::nanoseconds>(lastLevel.time_since_epoch());
    JournalEvent("LastLevelWritten", Argument(nanoseconds.count()));
    JournalEvent("ScanComplete", "");
    // The trace's levels are in: the program's next call is due as traced.
    const std::size_t next = blockScan + 1;
    if (next >= trace.Calls.size()) return;
    const auto due = Due(began, trace.Calls[next].StartNs - scan.StartNs);
    if (TheFill().WaitUntil(std::max(due, Clock::now()) + kGrace)) DepartIfStill(next);
}

}  // namespace

void StartFill(std::size_t blockScan, std::uint32_t* slots, Clock::time_point began) {
    TheFill().Start([=] { Run(blockScan, slots, began); });
}

void StopFill() { TheFill().Stop(); }

}  // namespace sim::replay
