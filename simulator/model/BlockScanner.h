// The block scan: a thread of the library's own that measures the frequencies
// of the caller's table and overwrites each slot with its raw level.
#pragma once

#include <cstdint>
#include <functional>

namespace sim {

// Starts the scan thread over count slots, in place of any scan still
// running. answered(noThread) is called once it is known whether the thread
// started, before the thread does anything.
void StartBlockScanner(std::uint32_t* slots, std::uint32_t count,
                       const std::function<void(bool noThread)>& answered);
// Stops the scan thread and joins it; nothing happens when none runs.
void StopBlockScanner();

}  // namespace sim
