// The entry points of the block scan.
#include "Backends.h"
#include "BlockScanner.h"
#include "Device.h"
#include "Journal.h"
#include "Settings.h"

using sim::Argument;

namespace sim::model {

std::uint32_t RADIO_CALL BlockScan(RadioHandle handle, std::uint32_t* slots,
                                              std::uint32_t count, std::uint32_t a4,
                                              std::uint32_t a5, std::uint32_t a6,
                                              std::uint32_t a7) {
    const bool valid = sim::IsOpenHandle(handle) && slots != nullptr && count != 0;
    std::uint32_t result = sim::ForcedResult("BlockScan").value_or(valid ? 1 : 0);
    // Journaled before the scan thread does anything, so that whatever it
    // records comes after the call. A scan whose thread can't start fails it.
    const auto journal = [&](bool noThread) {
        if (noThread) result = 0;
        sim::JournalCall("BlockScan",
                         {Argument(handle), sim::Argument(slots), Argument(count),
                          Argument(a4), Argument(a5), Argument(a6),
                          Argument(a7)},
                         Argument(result));
    };
    if (valid && result != 0) {
        sim::StartBlockScanner(slots, count, journal);
    } else {
        journal(false);
    }
    return result;
}

std::uint32_t RADIO_CALL StopBlockScan(RadioHandle handle) {
    const bool open = sim::IsOpenHandle(handle);
    // Stopped before the forced result is looked up, so a forced 0 reports failure although the
    // scan was stopped.
    if (open) sim::StopBlockScanner();
    const std::uint32_t result = sim::ForcedResult("StopBlockScan").value_or(open ? 1 : 0);
    sim::JournalCall("StopBlockScan", {Argument(handle)}, Argument(result));
    return result;
}

}  // namespace sim::model
