// The simulated library replaying a trace: with VKSIM_REPLAY naming a trace
// file (its data file beside it, the same name with ".data"), every entry
// point answers as the traced library did, call for call, at its pace, in
// place of the simulated band. A program whose calls depart from the trace
// is told so once, and from there each call fails.
#pragma once

#include <optional>
#include <string>

namespace sim {

// Whether VKSIM_REPLAY is set: every entry point answers from the trace.
bool Replaying();

// Reads the trace that VKSIM_REPLAY names, once; why it can't be replayed,
// e.g. "VKSIM_REPLAY=trace.txt: line 12: not a line of a trace", or none.
std::optional<std::string> LoadReplay();

}  // namespace sim
