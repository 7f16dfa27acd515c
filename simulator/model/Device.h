// The simulated receiver itself: whether it is open, its identity and its
// switches. One receiver per library, as on the bench.
#pragma once

#include "ReceiverApi.h"

namespace sim {

// The handle of the open receiver. Not 1, so that a handle mixed up with a
// setting shows in the journal.
inline constexpr RadioHandle kDeviceHandle = 7;

// kDeviceHandle, or 0 when the receiver is open already.
RadioHandle OpenDevice();
// Stops whatever still runs in the background, then closes the receiver.
void CloseDevice();
bool IsOpenHandle(RadioHandle handle);
// Fills the record as VKSIM_IDTEXT and VKSIM_INFO say.
void FillInfo(RadioInfo& info);

}  // namespace sim
