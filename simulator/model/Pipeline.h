// Pipelined tuning: the tuner holds the last two frequencies handed to it and
// measures the earlier one while it settles on the latest, so a reading always
// belongs to the frequency handed over before the latest one.
#pragma once

#include <cstdint>

#include "FmBand.h"

namespace sim {

// Results of the pipelined calls; 0 is success.
inline constexpr std::int32_t kPipelineDone = 0;
inline constexpr std::int32_t kPipelineNotOpen = 1;      // a wrong handle, or no open receiver
inline constexpr std::int32_t kPipelineNullPointer = 2;  // a reading field without a place to go
inline constexpr std::int32_t kPipelineNotFilled = 3;    // fewer than two frequencies handed over
inline constexpr std::int32_t kPipelineNoLock = 4;       // the scenario's chosen failure

// Empties the pipeline, restarts the call numbers and takes up the scenario
// settings; on opening and closing the receiver.
void ResetPipeline();
// Hands over the next frequency; restart drops what the pipeline held. A
// call whose failure is forced takes its time, fails and hands over nothing.
std::int32_t PipelineTune(std::uint32_t frequency, bool restart, bool forcedFailure);
// The reading of the frequency handed over before the latest one, and that
// frequency. Nothing is written on failure, a forced one too.
std::int32_t PipelineRead(FmReading& reading, std::uint32_t& frequency, bool forcedFailure);

}  // namespace sim
