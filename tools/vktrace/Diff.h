// vktrace diff: two traces of one program compared; 0 alike, 1 they differ.
#pragma once

#include <cstdio>

#include "Load.h"

// The default of --time-tolerance: how far apart two medians may be, as a
// ratio, for the traces to be alike.
constexpr double kDefaultTimeTolerance = 0.25;

int RunDiff(const LoadedTrace& a, const LoadedTrace& b, double timeTolerance, std::FILE* out);
