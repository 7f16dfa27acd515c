// A traced call's arguments, as the trace reader's users all take them
// (TracedArguments.h): the n-th after the entry point's name (from 0).
#pragma once

#include "TracedArguments.h"

inline std::string_view Argument(const sim::TracedCall& call, std::size_t n) { return sim::TracedArgument(call, n); }
// A number argument (of an N or S kind) as its 64-bit value.
inline std::int64_t NumberArgument(const sim::TracedCall& call, std::size_t n) { return sim::TracedNumber(call, n); }
