// vktrace settings: the simulator's settings that make it behave like the
// traced receiver, one a line, for a POSIX shell or for cmd.exe.
#pragma once

#include <cstdio>
#include <string>

#include "DerivedSettings.h"
#include "Load.h"

int RunSettings(const LoadedTrace& trace, bool cmd, std::FILE* out);

// The lines, after a first comment naming the model and the trace: the
// notes as comments, then each setting. Every line is held to the
// simulator's own settings check first: settings it refuses are a fault of
// the derivation, said on standard error with nothing written, status 3.
int WriteSettings(const sim::DerivedSettings& derived, const std::string& model, const std::string& file, bool cmd,
                  std::FILE* out);
