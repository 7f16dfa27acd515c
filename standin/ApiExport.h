// How a receiver API library of the project (the simulated one, the tracer)
// exports its entry points under their plain names, as the maker's library.
#pragma once

#include <type_traits>

#include "ReceiverApi.h"

#if defined(_WIN32)
// Exported undecorated through the generated .def file.
#define RADIO_EXPORT extern "C"
#else
#define RADIO_EXPORT extern "C" __attribute__((visibility("default")))
#endif

// Each entry point declared with the contract's type: a definition that
// differs from it in any argument, result or calling convention conflicts
// with this declaration and does not compile.
#define RADIO_DECLARE_EXPORT(name) RADIO_EXPORT std::remove_pointer_t<name##Fn> name;
RADIO_ENTRY_POINTS(RADIO_DECLARE_EXPORT)
#undef RADIO_DECLARE_EXPORT
