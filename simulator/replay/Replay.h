// The simulated library replaying a trace: with VKSIM_REPLAY naming a trace
// file (its data file beside it, the same name with ".data"), every entry
// point answers as the traced library did, call for call, at its pace, in
// place of the simulated band. A program whose calls depart from the trace
// is told so once, and from there each call fails; one that makes fewer calls
// than traced is told so at the end.
#pragma once

#include <optional>
#include <string>

namespace sim {

// Whether VKSIM_REPLAY is set: every entry point answers from the trace.
bool Replaying();

// Reads the trace that VKSIM_REPLAY names, once; why it can't be replayed,
// e.g. "VKSIM_REPLAY=trace.txt: line 12: not a line of a trace", or none.
std::optional<std::string> LoadReplay();

// Makes the replay's state as the library loads, so that it is still there
// when the library's end asks EndReplay.
void MakeReplayState();
// At the library's end (its unload, or the process's end): the traced calls
// that the program never made, said in one line, how many and the first
// one's line, as a departure is said.
void EndReplay();

}  // namespace sim
