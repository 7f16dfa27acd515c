#include "Unload.h"

#include <atomic>

namespace {

std::atomic<bool> unloading{false};

// The loader runs it when the program unloads the library, before the
// library's statics are destroyed; at exit they are destroyed first (as
// exit handlers), and the loader runs it after them.
__attribute__((destructor)) void Unloading() { unloading.store(true); }

}  // namespace

bool sim::UnloadedByProgram() { return unloading.load(); }
