// vktrace summary: where the time went, on one screen.
#pragma once

#include <cstdio>

#include "Load.h"

int RunSummary(const LoadedTrace& trace, std::FILE* out);
