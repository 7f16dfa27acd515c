// tablesweep: the block-scan technique. One BlockScan command hands the library
// a table of 1001 frequencies; the library measures them in the background and
// overwrites each slot with the raw level found there, while this program
// waits for the slots in table order and prints each level as it arrives.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>

#include "OutputLines.h"
#include "ProgressWait.h"
#include "RunFrame.h"

namespace {

using enum EntryPoint;
constexpr EntryPoint kEntryPoints[] = {
    OpenRadioDevice, CloseRadioDevice, GetInfo,       SetAtten,   SetPower,
    SetAGC,          BlockScan,        StopBlockScan, CodecStart, CodecStop,
};
constexpr EntryPoint kRequiredEntryPoints[] = {GetInfo, BlockScan, StopBlockScan};

constexpr ProgramProfile kProfile{"vkq210api.dll", "VK-Q210", kEntryPoints, kRequiredEntryPoints,
                                  UsbPolicy::BracketWithCodec};

constexpr std::uint32_t kFirstFrequency = 600000;
constexpr std::uint32_t kLastFrequency = 800000;
constexpr std::uint32_t kStep = 200;
constexpr std::uint32_t kSlotCount = 1001;
// A slot above this still holds its frequency; at or below it holds its level.
constexpr std::uint32_t kHighestLevel = 255;
constexpr auto kPollPeriod = std::chrono::milliseconds(10);

// Shared with the library's scan thread from BlockScan on: the library writes
// the slots, this program only reads them, each read a fresh atomic load.
struct ScanTable {
    alignas(std::atomic_ref<std::uint32_t>::required_alignment) std::uint32_t Slots[kSlotCount];
};

std::uint32_t ReadSlot(std::uint32_t& slot) {
    return std::atomic_ref<std::uint32_t>(slot).load(std::memory_order_acquire);
}

// The slots that hold a level, anywhere in the table.
std::uint32_t CountMeasured(ScanTable& table) {
    std::uint32_t measured = 0;
    for (std::uint32_t& slot : table.Slots) {
        if (ReadSlot(slot) <= kHighestLevel) ++measured;
    }
    return measured;
}

// The table lives in this object, which outlives the whole run: the library
// holds its address until the frame has closed the receiver.
struct BlockScanPhase {
    ScanTable Table;

    void operator()(const RadioApi& api, RadioHandle handle) {
        std::uint32_t* slot = Table.Slots;
        for (std::uint32_t frequency = kFirstFrequency; frequency <= kLastFrequency;
             frequency += kStep) {
            *slot++ = frequency;
        }

        if (api.BlockScan(handle, Table.Slots, kSlotCount, 256, 1000000, 0, 0) == 0) {
            WriteLine("The block scanning failed to start");
            return;
        }
        WriteLine("The block scanning started..");
        WriteLine("Scanned data:");

        // Sleeps 10 ms between two reads of a pending slot, each a fresh read.
        // The patience counts from the last level that arrived anywhere in
        // the table: a library may measure the slots in any order, and is
        // only given up when it has stopped filling them.
        ProgressWait wait(kPatience, kPollPeriod);
        slot = Table.Slots;
        for (std::uint32_t frequency = kFirstFrequency; frequency <= kLastFrequency;
             frequency += kStep, ++slot) {
            std::uint32_t level = 0;
            const WaitEnd end = wait.Until([&] { return (level = ReadSlot(*slot)) <= kHighestLevel; },
                                           [&] { return CountMeasured(Table); });
            if (end == WaitEnd::OutOfPatience) {
                WriteFormattedLine(
                    "No level arrived for %lu Hz within %lld seconds; the block scan is given up\n",
                    static_cast<unsigned long>(frequency), static_cast<long long>(kPatience.count()));
                break;
            }
            if (end == WaitEnd::StopRequested) {
                WriteFormattedLine("Stop requested; the block scan ends before %lu Hz\n",
                                   static_cast<unsigned long>(frequency));
                break;
            }
            WriteFormattedLine("Freq: %ld\tRAW:%ld\n", static_cast<long>(frequency),
                               static_cast<long>(level));
        }

        if (api.StopBlockScan(handle) != 0) {
            WriteLine("Block scanning is stopped");
        } else {
            WriteLine("Block scanning couldn't stop");
        }
    }
};

}  // namespace

// Arguments are ignored: every run is the same.
int main() {
    BlockScanPhase blockScan;
    return RunFrame(kProfile, blockScan);
}
