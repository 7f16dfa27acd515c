/*
 * Builds the entry table on first use and returns that one.
 */
#include "Backends.h"

namespace sim::model {

const standin::EntryTable& Entries() {
    static const standin::EntryTable table = STANDIN_ENTRY_TABLE;
    return table;
}

}  // namespace sim::model
