// The maker's library, which VKTRACE_LIBRARY names by its full path: loaded
// on the first call (a library may not load another while it is itself being
// loaded, on Windows), and its entry points resolved into one table.
#pragma once

#include "ReceiverApi.h"

namespace trace {

// One slot per entry point of the contract: the maker's, or null where its
// library lacks it.
struct MakerApi {
#define TRACE_MAKER_SLOT(name) name##Fn name = nullptr;
    RADIO_ENTRY_POINTS(TRACE_MAKER_SLOT)
#undef TRACE_MAKER_SLOT
};

// The table. Every slot is null when no library could be loaded; the reason
// is traced and said on standard error once.
const MakerApi& Maker();

}  // namespace trace
