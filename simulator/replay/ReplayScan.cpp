// The block scan replayed: a thread of the library's own writes the traced
// levels into the program's table at their traced times, in traced order.
#include <atomic>

#include "Journal.h"
#include "ReplaySession.h"
#include "StoppableThread.h"

namespace sim::replay {
namespace {

StoppableThread& TheFill() {
    static StoppableThread fill;
    return fill;
}

void Run(std::size_t blockScan, std::uint32_t* slots) {
    const Trace& trace = TheSession().Traced;
    const TracedCall& scan = trace.Calls[blockScan];
    Clock::time_point lastLevel{};
    for (std::size_t i = scan.First; i < scan.First + scan.Count; ++i) {
        const TracedLevel& level = trace.Levels[i];
        if (!TheFill().WaitUntil(Due(level.AtNs)) || Departed() || EndsAtLoss(level.Line)) return;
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
    if (TheFill().WaitUntil(Overdue(trace.Calls[next].StartNs))) DepartIfStill(next);
}

}  // namespace

bool StartFill(std::size_t blockScan, std::uint32_t* slots, std::shared_ptr<void>& hold) {
    return TheFill().StartHeld([=] { Run(blockScan, slots); }, hold);
}

void StopFill() { TheFill().Stop(); }

}  // namespace sim::replay
