// The block scan watched: from BlockScan until StopBlockScan (or
// CloseRadioDevice), or until every slot has held a level, a thread of the
// tracer's own reads each slot of the program's table not yet seen afresh
// each millisecond and traces each slot when it first holds a level, "@ScanLevel <slot> <level>" at the time it was seen, so
// that a replay fills the table in the same order at the same pace.
#pragma once

#include <cstdint>

namespace trace {

// In place of any watch still running. Without a thread for it (the system
// gives none) the scan goes unwatched, and the trace and standard error say
// once that its levels are not traced.
void WatchScan(std::uint32_t* slots, std::uint32_t count);
// Ends the watch, after one last look at the table; nothing when none runs.
void EndScanWatch();

}  // namespace trace
