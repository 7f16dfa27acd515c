// How the simulated library exports its entry points under their plain names.
#pragma once

#include "ReceiverApi.h"

#if defined(_WIN32)
// Exported undecorated through the generated .def file, as the maker's library.
#define SIM_EXPORT extern "C"
#else
#define SIM_EXPORT extern "C" __attribute__((visibility("default")))
#endif
