// How a receiver API library of the project (the simulated one, the tracer)
// exports its entry points under their plain names, as the maker's library.
#pragma once

#include "ReceiverApi.h"

#if defined(_WIN32)
// Exported undecorated through the generated .def file.
#define RADIO_EXPORT extern "C"
#else
#define RADIO_EXPORT extern "C" __attribute__((visibility("default")))
#endif
