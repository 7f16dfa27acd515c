// A receiver library's entry points as one table, of the contract's types:
// the simulated library's two backends (its model and its replay) and the
// maker's library behind the tracer are each one, so that an export forwards
// to its table's slot rather than choosing on every call.
#pragma once

#include <type_traits>

#include "ReceiverApi.h"

namespace standin {

struct EntryTable {
#define STANDIN_ENTRY_SLOT(name) name##Fn name = nullptr;
    RADIO_ENTRY_POINTS(STANDIN_ENTRY_SLOT)
#undef STANDIN_ENTRY_SLOT
};

}  // namespace standin

// Declares, in the namespace where it is used, every entry point with its
// contract type, for a backend to define them and fill its table with
// STANDIN_ENTRY_TABLE: one that differs from the contract does not compile.
#define STANDIN_DECLARE_ENTRY(name) std::remove_pointer_t<name##Fn> name;
#define STANDIN_DECLARE_ENTRIES RADIO_ENTRY_POINTS(STANDIN_DECLARE_ENTRY)
#define STANDIN_TABLE_SLOT(name) &name,
#define STANDIN_ENTRY_TABLE standin::EntryTable{RADIO_ENTRY_POINTS(STANDIN_TABLE_SLOT)}
