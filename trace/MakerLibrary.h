// The maker's library, which VKTRACE_LIBRARY names by its full path: loaded
// on the first call (a library may not load another while it is itself being
// loaded, on Windows), and its entry points resolved into one table.
#pragma once

#include "EntryTable.h"

namespace trace {

// One slot per entry point of the contract: the maker's, or null where its
// library lacks it.
using MakerApi = standin::EntryTable;

// The table. Every slot is null when no library could be loaded; the reason
// is traced and said on standard error once.
const MakerApi& Maker();

}  // namespace trace
