// The maker's library, which VKTRACE_LIBRARY names by its full path: loaded
// on the first call (a library may not load another while it is itself being
// loaded, on Windows), and its entry points resolved into one table.
#pragma once

#include "RunFrame.h"

namespace trace {

// The table. A slot is null where the library lacks that entry point, and
// every slot is null when no library could be loaded; the reason is traced
// and said on standard error once.
const RadioApi& Maker();

}  // namespace trace
