// What the simulated receiver answers of its own, which a trace's results are
// held to: success (1; a handle from OpenRadioDevice; 0 from the pipelined
// calls, Pipeline.h), and the settings that force the rest.
#pragma once

#include <cstdint>

#include "DerivedSettings.h"
#include "TraceReader.h"

namespace sim {

inline constexpr std::uint32_t kAnswerDone = 1;
inline constexpr std::uint32_t kAnswerFailed = 0;

// VKSIM_RESULT_<EntryPoint> where every call of an entry point answered one
// result that is not the simulator's own, within what each accepts; an entry
// point the traced library lacked, answered as the tracer answered it, with
// a note; VKSIM_OPEN_MS and VKSIM_CLOSE_MS, the receiver's time to open and
// to close. Results that vary from call to call are said in a note.
void DeriveAnswers(const Trace& trace, DerivedSettings& derived);

}  // namespace sim
