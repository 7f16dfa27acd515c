// A traced call's arguments, which the reader has checked: the n-th after
// the entry point's name (from 0), as the trace has it ("ptr", "7", "-20").
#pragma once

#include <cstdint>
#include <string_view>

#include "TraceReader.h"

namespace sim {

std::string_view TracedArgument(const TracedCall& call, std::size_t n);
// A number argument (of an N or S kind) as its 64-bit value.
std::int64_t TracedNumber(const TracedCall& call, std::size_t n);

}  // namespace sim
