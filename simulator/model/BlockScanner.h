// The block scan: a thread of the library's own that measures the frequencies
// of the caller's table and overwrites each slot with its raw level.
#pragma once

#include <cstdint>
#include <memory>

namespace sim {

// Starts the scan thread over count slots, in place of any scan still
// running; false when the system has no thread to give. The thread does
// nothing until hold is released: once the call is journaled.
bool StartBlockScanner(std::uint32_t* slots, std::uint32_t count, std::shared_ptr<void>& hold);
// Stops the scan thread and joins it; nothing happens when none runs.
void StopBlockScanner();

}  // namespace sim
