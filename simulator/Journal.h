// The call journal: with VKSIM_JOURNAL naming a file, one line per entry-point
// call, "Name arg arg ... -> result", flushed line by line. Tests read it to
// check what was called, with what, and in which order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "JournalLine.h"

namespace sim {

// One argument as the journal shows it: a number, or "null"/"ptr" for a pointer.
using standin::Argument;

// A call's line, "Name arg ... -> result", of its text "Name arg ..." and
// its result; the exports alone journal calls.
void JournalCall(const std::string& call, const std::string& result);
// A line of its own for something the library did in the background,
// "@Event detail".
void JournalEvent(const char* event, const std::string& detail);
// Why the journal VKSIM_JOURNAL names can't be written, as the message after
// "VKSIM_JOURNAL=<name>: expected "; none when it can, or none is asked for.
std::optional<std::string> JournalUnavailable();

}  // namespace sim
