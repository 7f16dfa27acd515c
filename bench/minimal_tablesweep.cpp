// The floor for tablesweep's run time: the same library calls and the same
// lines as tablesweep, written straight down in main, with nothing of the run
// frame around them (no entry-point table, no stop requests, no patience).
// It loads the library through the same platform layer, and writes its lines
// whole by its own hand (Minimal.h).
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "Minimal.h"

namespace {

constexpr std::uint32_t kFirstFrequency = 600000;
constexpr std::uint32_t kStep = 200;
constexpr std::uint32_t kSlotCount = 1001;
constexpr std::uint32_t kHighestLevel = 255;
constexpr auto kPollPeriod = std::chrono::milliseconds(10);

// The library writes the slots from its own thread.
alignas(std::atomic_ref<std::uint32_t>::required_alignment) std::uint32_t slots[kSlotCount];

std::uint32_t ReadSlot(std::uint32_t& slot) {
    return std::atomic_ref<std::uint32_t>(slot).load(std::memory_order_acquire);
}

}  // namespace

int main() {
    const MinimalReceiver receiver = OpenReceiver("vkq210api.dll", "VKQ210API.DLL not found !", "VK-Q210");
    if (receiver.Library == nullptr) return 0;
    const auto blockScan = Resolve<BlockScanFn>(receiver.Library, "BlockScan");
    const auto stopBlockScan = Resolve<StopBlockScanFn>(receiver.Library, "StopBlockScan");

    for (std::uint32_t i = 0; i < kSlotCount; ++i) slots[i] = kFirstFrequency + kStep * i;
    if (blockScan(receiver.Handle, slots, kSlotCount, 256, 1000000, 0, 0) == 0) {
        Line("The block scanning failed to start");
    } else {
        Line("The block scanning started..");
        Line("Scanned data:");
        for (std::uint32_t i = 0; i < kSlotCount; ++i) {
            std::uint32_t level = ReadSlot(slots[i]);
            for (; level > kHighestLevel; level = ReadSlot(slots[i])) std::this_thread::sleep_for(kPollPeriod);
            Line("Freq: %ld\tRAW:%ld", static_cast<long>(kFirstFrequency + kStep * i), static_cast<long>(level));
        }
        Line(stopBlockScan(receiver.Handle) != 0 ? "Block scanning is stopped" : "Block scanning couldn't stop");
    }

    CloseReceiver(receiver);
    return 0;
}
