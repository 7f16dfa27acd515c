// The simulated library's two backends, each the whole set of entry points
// as one table: the scenario model (model/) and the replay of a trace
// (replay/). Exports.cpp chooses one at the first call, for the whole run.
#pragma once

#include "EntryTable.h"

namespace sim {

namespace model {
STANDIN_DECLARE_ENTRIES
const standin::EntryTable& Entries();
}  // namespace model

namespace replay {
STANDIN_DECLARE_ENTRIES
const standin::EntryTable& Entries();
}  // namespace replay

}  // namespace sim
