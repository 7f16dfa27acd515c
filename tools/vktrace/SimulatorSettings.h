// vktrace settings: the simulator's settings that make it behave like the
// traced receiver, one a line, for a POSIX shell or for cmd.exe.
#pragma once

#include <cstdio>

#include "Load.h"

int RunSettings(const LoadedTrace& trace, bool cmd, std::FILE* out);
