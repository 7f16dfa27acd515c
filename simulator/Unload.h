// Whether the library is being unloaded by the program, rather than let go
// of as the process ends: the journal tells the two apart, so that a run
// that never unloads it shows. One source file per platform.
#pragma once

namespace sim {

// For the destructors of the library's statics: true when the program
// unloaded the library, false when the process is ending with it loaded.
bool UnloadedByProgram();

}  // namespace sim
